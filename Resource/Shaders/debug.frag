#version 330 core
// Debug shapes in one plain colour.
uniform vec4 debugColor = vec4(0.0, 1.0, 0.0, 1.0);
layout(location = 0) out vec4 color;

void main()
{
    color = debugColor;
}
