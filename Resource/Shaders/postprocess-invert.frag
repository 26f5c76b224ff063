#version 330 core
in vec2 uv;
layout(location = 0) out vec4 color;
uniform sampler2D scene;

void main()
{
    color = vec4(1.0 - texture(scene, uv).rgb, 1.0);
}
