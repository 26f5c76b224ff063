#version 330 core
in vec2 uv;
flat in vec4 spriteColor;

uniform int haveTexture;
// The renderer's "Toggle Depth Map", as in the single-sprite program.
uniform int depthMap;
uniform sampler2D image;

layout(location = 0) out vec4 color;

void main()
{
    color = haveTexture != 0 ? texture(image, uv) * spriteColor : spriteColor;
    if (depthMap != 0) color.rgb = vec3(gl_FragCoord.z);
}
