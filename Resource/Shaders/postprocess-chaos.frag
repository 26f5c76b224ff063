#version 330 core
// Edge detection over the nine neighbours the post-processor sets for every program it adds.
in vec2 uv;
layout(location = 0) out vec4 color;
uniform sampler2D scene;
uniform vec2 offsets[9];
uniform int edge_kernel[9];

void main()
{
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 9; ++i) sum += texture(scene, uv + offsets[i]).rgb * float(edge_kernel[i]);
    color = vec4(sum, 1.0);
}
