#version 330 core
// Runs of sprites drawn in one instanced call. Each instance carries what the single-sprite program
// takes as uniforms, and the arithmetic is the same, so both draw the very same pixels.
// Built with BOXES defined, every instance of a call is the same sprite (the renderer reads one
// instance's data for all of them) and instance i is cut by scissor box i: one call then draws the
// sprite's same triangles under several boxes.
// Built with WINDOW_UV 1, it hands the fragment program each pixel's window position, from the
// viewport the renderer gives it: gl_FragCoord's rows depend on the driver knowing which way up
// the bound framebuffer is, and llvmpipe, after a clear in a newly bound framebuffer, keeps the
// orientation of the one a program last drew in (a picture drawn into a target of ours after the
// screen came out upside down, about the window's height).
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
#if defined(WINDOW_UV) && WINDOW_UV
uniform vec4 viewport; // as glViewport was given it: x, y, width, height
noperspective out vec2 windowPosition;
#endif
flat out vec4 windowU;
flat out vec4 windowV;

void main()
{
    uv = UVcoords.xy + texCoord * UVcoords.zw;
    spriteColor = spriteColorIn;
    windowU = windowUIn;
    windowV = windowVIn;
    gl_Position = Projection * vec4(position, 0.0, 1.0);
#if defined(WINDOW_UV) && WINDOW_UV
    windowPosition = viewport.xy + (gl_Position.xy / gl_Position.w * 0.5 + 0.5) * viewport.zw;
#endif
#ifdef BOXES
    gl_ViewportIndex = gl_InstanceID;
#endif
}
