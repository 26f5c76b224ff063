#version 330 core
// A textured mesh placed with the two conventional matrices (identity until set).
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;

uniform mat4 modelToWorld;
uniform mat4 worldToScreen;

out vec2 uv;

void main()
{
    uv = texCoord;
    gl_Position = worldToScreen * modelToWorld * vec4(position, 0.0, 1.0);
}
