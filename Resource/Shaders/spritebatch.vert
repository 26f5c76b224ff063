#version 330 core
// Runs of sprites drawn in one instanced call. Each instance carries what the single-sprite program
// takes as uniforms, and the arithmetic is the same, so both draw the very same pixels.
// Built with BOXES defined, every instance of a call is the same sprite (the renderer reads one
// instance's data for all of them) and instance i is cut by scissor box i: one call then draws the
// sprite's same triangles under several boxes.
#ifdef BOXES
#extension GL_ARB_shader_viewport_layer_array : require
#endif
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
layout(location = 2) in mat4 Projection; // locations 2 to 5
layout(location = 6) in vec4 UVcoords;
layout(location = 7) in vec4 spriteColorIn;
// Texture coordinates as an affine function of the window position: u = dot(xyz, (x, y, 1)), and v.
layout(location = 8) in vec4 windowUIn;
layout(location = 9) in vec4 windowVIn;

out vec2 uv;
flat out vec4 spriteColor;
flat out vec4 windowU;
flat out vec4 windowV;

void main()
{
    uv = UVcoords.xy + texCoord * UVcoords.zw;
    spriteColor = spriteColorIn;
    windowU = windowUIn;
    windowV = windowVIn;
    gl_Position = Projection * vec4(position, 0.0, 1.0);
#ifdef BOXES
    gl_ViewportIndex = gl_InstanceID;
#endif
}
