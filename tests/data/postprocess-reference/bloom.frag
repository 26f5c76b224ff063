#version 330 core
// The picture with its blurred bright parts added on top.
in vec2 uv;
layout(location = 0) out vec4 color;

uniform sampler2D scene;     // unit 0
uniform sampler2D bloomBlur; // unit 1
uniform float exposure;

void main()
{
    color = vec4(texture(scene, uv).rgb + texture(bloomBlur, uv).rgb * exposure, 1.0);
}
