#version 330 core
// Depth of field: the sharp picture where the depth is at or before "near", the blurred one from
// "far" on (depth texture values, 0 at the near plane and 1 at the far one), scaled by "strength".
in vec2 uv;
layout(location = 0) out vec4 color;

uniform sampler2D scene;     // unit 0
uniform sampler2D depth;     // unit 1
uniform sampler2D blurScene; // unit 2
uniform float strength;
uniform float far;
uniform float near;

void main()
{
    float d = texture(depth, uv).r;
    float amount = clamp((d - near) / max(far - near, 1e-5), 0.0, 1.0) * strength;
    color = vec4(mix(texture(scene, uv).rgb, texture(blurScene, uv).rgb, amount), 1.0);
}
