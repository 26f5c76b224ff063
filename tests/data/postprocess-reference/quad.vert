#version 330 core
// The post-processor's full-screen quad: x, y in clip space and u, v in one vec4.
layout(location = 0) in vec4 vertex;
out vec2 uv;

void main()
{
    uv = vertex.zw;
    gl_Position = vec4(vertex.xy, 0.0, 1.0);
}
