#version 330 core
// The frame's effect pass: shake, radial blur, chromatic aberration, the edge "chaos" look, colour
// correction, inversion and noise, then the parts bright enough to bloom on the second output.
//
// As the file stands, every effect follows its uniform switch. The post-processor also builds it
// with VARIANT defined, each EFFECT_* defined 0 or 1 and WRITE_COLOR / WRITE_BRIGHT choosing the
// outputs, so an effect that is off is not in the program at all: a software rasteriser pays for
// both sides of a branch, switched off or not.
#ifdef VARIANT
#define ON(effect, flag) (effect != 0)
#else
#define ON(effect, flag) (flag != 0)
#define WRITE_COLOR 1
#define WRITE_BRIGHT 1
#endif

in vec2 uv;

#if WRITE_COLOR
layout(location = 0) out vec4 color;
#endif
#if WRITE_BRIGHT
layout(location = 1) out vec4 bright;
#endif

uniform sampler2D scene; // unit 0
uniform sampler2D depth; // unit 1
uniform float time;
uniform vec2 offsets[9];
uniform int edge_kernel[9];

uniform int colorCorrection;
uniform float brightness;
uniform float saturation;
uniform float contrast;
uniform vec3 hue;
uniform int invert;
uniform int chaos;
uniform int noise;
uniform float noiseStrength;
uniform int camShake;
uniform float shakeSpeed;
uniform float shakeStrength;
uniform int radialBlur;
uniform float radialStrength;
uniform vec2 radialCenter; // from the screen centre, in half screens
uniform int chromaticAb;
uniform float chromaticStrength;
uniform int filterBrightness;
uniform float FBthreshold;
uniform int filterDepth;
uniform float FDfar;
uniform float FDnear;
// Set for the composite that only copies an already processed picture to the screen, so the
// effects are not applied a second time.
uniform int passThrough;

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
const int kRadialSamples = 12;

float Random(vec2 p)
{
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

vec3 SampleScene(vec2 p)
{
    if (!ON(EFFECT_CHROMATIC, chromaticAb)) return texture(scene, p).rgb;
    vec2 spread = (p - 0.5) * chromaticStrength;
    return vec3(texture(scene, p + spread).r, texture(scene, p).g, texture(scene, p - spread).b);
}

void main()
{
#ifndef VARIANT
    if (passThrough != 0) {
        color = vec4(texture(scene, uv).rgb, 1.0);
        bright = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
#endif
    vec2 p = uv;
    if (ON(EFFECT_SHAKE, camShake)) p += vec2(cos(time * shakeSpeed * 50.0), sin(time * shakeSpeed * 45.0)) * shakeStrength;

    vec3 c = vec3(0.0);
    if (ON(EFFECT_CHAOS, chaos)) {
        for (int i = 0; i < 9; ++i) c += texture(scene, p + offsets[i]).rgb * float(edge_kernel[i]);
    } else if (ON(EFFECT_RADIAL, radialBlur)) {
        vec2 toCentre = 0.5 + radialCenter * 0.5 - p;
        for (int i = 0; i < kRadialSamples; ++i)
            c += SampleScene(p + toCentre * radialStrength * float(i) / float(kRadialSamples));
        c /= float(kRadialSamples);
    } else {
        c = SampleScene(p);
    }

    if (ON(EFFECT_CORRECTION, colorCorrection)) {
        c += hue;
        c = (c - 0.5) * contrast + 0.5 + brightness;
        c = mix(vec3(dot(c, kLuma)), c, saturation);
    }
    if (ON(EFFECT_INVERT, invert)) c = 1.0 - c;
    if (ON(EFFECT_NOISE, noise)) c += (Random(uv + fract(time)) - 0.5) * noiseStrength / 255.0;

#if WRITE_COLOR
    color = vec4(c, 1.0);
#endif
#if WRITE_BRIGHT
    bright = vec4(0.0, 0.0, 0.0, 1.0);
    if (ON(EFFECT_BLOOM, filterBrightness) && dot(c, kLuma) > FBthreshold) {
        // The depth texture runs from the near plane (0.1) to the far one (100); FDnear and FDfar
        // are eye-space z values, negative in front of the camera.
        float z = -(0.1 + texture(depth, uv).r * 99.9);
        if (filterDepth == 0 || (z <= FDnear && z >= FDfar)) bright = vec4(c, 1.0);
    }
#endif
}
