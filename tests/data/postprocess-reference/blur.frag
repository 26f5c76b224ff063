#version 330 core
// One direction of a separable Gaussian blur; the post-processor alternates the two.
in vec2 uv;
layout(location = 0) out vec4 color;

uniform sampler2D scene;
uniform int horizontal;

const float kWeight[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(scene, 0));
    vec2 step = horizontal != 0 ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
    vec3 sum = texture(scene, uv).rgb * kWeight[0];
    for (int i = 1; i < 5; ++i) {
        sum += texture(scene, uv + step * float(i)).rgb * kWeight[i];
        sum += texture(scene, uv - step * float(i)).rgb * kWeight[i];
    }
    color = vec4(sum, 1.0);
}
