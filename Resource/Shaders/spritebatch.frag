#version 330 core
// As the file stands, "haveTexture" and "depthMap" choose what a fragment shows. The renderer also
// builds it with VARIANT defined and TEXTURED, TINTED, DEPTH_MAP and WINDOW_UV each 0 or 1, so a run
// of sprites pays only for what it needs: a software rasteriser runs both sides of a branch, and an
// untinted run (every colour white) skips a multiplication by one. WINDOW_UV takes the texture
// coordinate from the pixel's window position instead of the triangle's: a picture drawn as several
// rectangles then samples each pixel exactly where it does drawn whole.
in vec2 uv;
flat in vec4 spriteColor;
flat in vec4 windowU;
flat in vec4 windowV;
#if defined(WINDOW_UV) && WINDOW_UV
noperspective in vec2 windowPosition; // within a hair of the pixel's centre
#endif

uniform int haveTexture;
// The renderer's "Toggle Depth Map", as in the single-sprite program.
uniform int depthMap;
uniform sampler2D image;

layout(location = 0) out vec4 color;

#ifdef VARIANT
void main()
{
#if TEXTURED && WINDOW_UV
    // The centre exactly, wherever the triangle's corners put the interpolation's rounding.
    vec3 at = vec3(floor(windowPosition) + 0.5, 1.0);
    color = texture(image, vec2(dot(windowU.xyz, at), dot(windowV.xyz, at)));
#if TINTED
    color *= spriteColor;
#endif
#elif TEXTURED
    color = texture(image, uv);
#if TINTED
    color *= spriteColor;
#endif
#else
    color = spriteColor;
#endif
#if DEPTH_MAP
    color.rgb = vec3(gl_FragCoord.z);
#endif
}
#else
void main()
{
    color = haveTexture != 0 ? texture(image, uv) * spriteColor : spriteColor;
    if (depthMap != 0) color.rgb = vec3(gl_FragCoord.z);
}
#endif
