#version 330 core
#extension GL_ARB_explicit_uniform_location : enable
#ifdef GL_ARB_explicit_uniform_location
#define AT(n) layout(location = n)
#else
#define AT(n)
#endif

in vec2 uv;

AT(5) uniform vec4 spriteColor;
AT(6) uniform int haveTexture;
// The renderer's "Toggle Depth Map": each fragment's depth as grey (near dark), its alpha kept.
AT(7) uniform int depthMap;
uniform sampler2D image;

layout(location = 0) out vec4 color;

void main()
{
    color = haveTexture != 0 ? texture(image, uv) * spriteColor : spriteColor;
    if (depthMap != 0) color.rgb = vec3(gl_FragCoord.z);
}
