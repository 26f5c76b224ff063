#version 330 core
in vec2 uv;
layout(location = 0) out vec4 color;
uniform sampler2D scene;

void main()
{
    vec3 c = texture(scene, uv).rgb;
    color = vec4(dot(c, vec3(0.393, 0.769, 0.189)), dot(c, vec3(0.349, 0.686, 0.168)), dot(c, vec3(0.272, 0.534, 0.131)), 1.0);
}
