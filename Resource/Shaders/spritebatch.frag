#version 330 core
in vec2 uv;
flat in vec4 spriteColor;

uniform int haveTexture;
uniform sampler2D image;

layout(location = 0) out vec4 color;

void main()
{
    color = haveTexture != 0 ? texture(image, uv) * spriteColor : spriteColor;
}
