#version 330 core
// One direction of a separable Gaussian blur; the post-processor alternates the two.
in vec2 uv;
layout(location = 0) out vec4 color;

uniform sampler2D scene;
uniform int horizontal;

const float kWeight[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);

// The taps fall on texel centres, where filtering would return the texel itself: fetching it
// directly, with the edge clamped, spares the software rasteriser four reads and a blend a tap.
void main()
{
    ivec2 size = textureSize(scene, 0);
    ivec2 at = ivec2(uv * vec2(size));
    ivec2 step = horizontal != 0 ? ivec2(1, 0) : ivec2(0, 1);
    ivec2 last = size - 1;
    vec3 sum = texelFetch(scene, clamp(at, ivec2(0), last), 0).rgb * kWeight[0];
    for (int i = 1; i < 5; ++i) {
        sum += texelFetch(scene, clamp(at + step * i, ivec2(0), last), 0).rgb * kWeight[i];
        sum += texelFetch(scene, clamp(at - step * i, ivec2(0), last), 0).rgb * kWeight[i];
    }
    color = vec4(sum, 1.0);
}
