#version 330 core
// Glyph textures hold coverage in their red channel; the text's colour gives the rest.
#extension GL_ARB_explicit_uniform_location : enable
#ifdef GL_ARB_explicit_uniform_location
#define AT(n) layout(location = n)
#else
#define AT(n)
#endif

in vec2 uv;

AT(5) uniform vec4 spriteColor;
AT(6) uniform int haveTexture;
uniform sampler2D glyph;

layout(location = 0) out vec4 color;

void main()
{
    float coverage = haveTexture != 0 ? texture(glyph, uv).r : 1.0;
    color = vec4(spriteColor.rgb, spriteColor.a * coverage);
}
