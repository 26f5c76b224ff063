/*
 * Gives the files that include it their gl calls, plus a few helpers in namespace GL. Three lists
 * name the entry points: here they become extern pointer declarations, and GL.cpp expands the same
 * lists again to define the pointers and to fill them. The pointers stay null until GL::Load has
 * run with a context current, so no gl call may come before it. A new entry point needs a line in
 * one list and a matching gl define below; its declaration, definition and loading follow from the
 * list line.
 */
#pragma once
// The engine's view of OpenGL: types and constants from the Khronos core header, entry points
// loaded at run time through SDL. Include this instead of any system GL header.
//
// The pointers carry a private prefix and the usual gl* names are macros onto them, so our
// globals never interpose with the same-named functions the system's libGL exports.
#include <GL/glcorearb.h>

#include <cstddef>
#include <cstdint>

// Compatibility-profile pieces the core header leaves out (the sprite pass uses the alpha test).
#ifndef GL_ALPHA_TEST
#define GL_ALPHA_TEST 0x0BC0
#endif
// The pointer type for glAlphaFunc is spelled out by hand because the core header has none.
// APIENTRYP carries the platform's calling convention as well as the star; on 32-bit Windows a
// plain function pointer would call the driver with the wrong convention. The BVGL in the name
// keeps it apart from the PFNGL types that Khronos headers declare. A fragment's alpha is compared
// with ref by func, and only while GL_ALPHA_TEST is enabled.
typedef void(APIENTRYP PFNBVGLALPHAFUNCPROC)(GLenum func, GLfloat ref);

// X is a macro the user of the list supplies, called once per entry with the pointer type and the
// name without "gl". No separator stands between entries, so X must bring its own semicolon or
// form a whole statement. Type and name must belong together: the loader casts the address to the
// type given here, and the compiler cannot notice a wrong pair. Every line but the last ends in a
// backslash, so an entry added at the end needs one on the line before it. The newest functions
// here, such as the sampler calls and glVertexAttribDivisor, are core since OpenGL 3.3. An entry
// the driver lacks is logged and counted as missing even if nothing calls it.
#define BLASTOVAR_GL_CORE_FUNCTIONS(X) \
    X(PFNGLCULLFACEPROC, CullFace) \
    X(PFNGLFRONTFACEPROC, FrontFace) \
    X(PFNGLHINTPROC, Hint) \
    X(PFNGLLINEWIDTHPROC, LineWidth) \
    X(PFNGLPOINTSIZEPROC, PointSize) \
    X(PFNGLPOLYGONMODEPROC, PolygonMode) \
    X(PFNGLSCISSORPROC, Scissor) \
    X(PFNGLTEXPARAMETERFPROC, TexParameterf) \
    X(PFNGLTEXPARAMETERFVPROC, TexParameterfv) \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) \
    X(PFNGLTEXPARAMETERIVPROC, TexParameteriv) \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D) \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D) \
    X(PFNGLTEXIMAGE3DPROC, TexImage3D) \
    X(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D) \
    X(PFNGLDRAWBUFFERPROC, DrawBuffer) \
    X(PFNGLREADBUFFERPROC, ReadBuffer) \
    X(PFNGLCLEARPROC, Clear) \
    X(PFNGLCLEARCOLORPROC, ClearColor) \
    X(PFNGLCLEARSTENCILPROC, ClearStencil) \
    X(PFNGLCLEARDEPTHPROC, ClearDepth) \
    X(PFNGLSTENCILMASKPROC, StencilMask) \
    X(PFNGLCOLORMASKPROC, ColorMask) \
    X(PFNGLDEPTHMASKPROC, DepthMask) \
    X(PFNGLDEPTHFUNCPROC, DepthFunc) \
    X(PFNGLDEPTHRANGEPROC, DepthRange) \
    X(PFNGLDISABLEPROC, Disable) \
    X(PFNGLENABLEPROC, Enable) \
    X(PFNGLISENABLEDPROC, IsEnabled) \
    X(PFNGLFINISHPROC, Finish) \
    X(PFNGLFLUSHPROC, Flush) \
    X(PFNGLBLENDFUNCPROC, BlendFunc) \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate) \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation) \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate) \
    X(PFNGLBLENDCOLORPROC, BlendColor) \
    X(PFNGLSTENCILFUNCPROC, StencilFunc) \
    X(PFNGLSTENCILOPPROC, StencilOp) \
    X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate) \
    X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate) \
    X(PFNGLPIXELSTOREIPROC, PixelStorei) \
    X(PFNGLREADPIXELSPROC, ReadPixels) \
    X(PFNGLGETBOOLEANVPROC, GetBooleanv) \
    X(PFNGLGETFLOATVPROC, GetFloatv) \
    X(PFNGLGETINTEGERVPROC, GetIntegerv) \
    X(PFNGLGETERRORPROC, GetError) \
    X(PFNGLGETSTRINGPROC, GetString) \
    X(PFNGLGETSTRINGIPROC, GetStringi) \
    X(PFNGLGETTEXIMAGEPROC, GetTexImage) \
    X(PFNGLGETTEXPARAMETERIVPROC, GetTexParameteriv) \
    X(PFNGLGETTEXLEVELPARAMETERIVPROC, GetTexLevelParameteriv) \
    X(PFNGLVIEWPORTPROC, Viewport) \
    X(PFNGLDRAWARRAYSPROC, DrawArrays) \
    X(PFNGLDRAWELEMENTSPROC, DrawElements) \
    X(PFNGLDRAWRANGEELEMENTSPROC, DrawRangeElements) \
    X(PFNGLPOLYGONOFFSETPROC, PolygonOffset) \
    X(PFNGLBINDTEXTUREPROC, BindTexture) \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures) \
    X(PFNGLGENTEXTURESPROC, GenTextures) \
    X(PFNGLISTEXTUREPROC, IsTexture) \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture) \
    X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap) \
    X(PFNGLCOPYTEXSUBIMAGE2DPROC, CopyTexSubImage2D) \
    X(PFNGLGENBUFFERSPROC, GenBuffers) \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) \
    X(PFNGLBINDBUFFERPROC, BindBuffer) \
    X(PFNGLISBUFFERPROC, IsBuffer) \
    X(PFNGLBUFFERDATAPROC, BufferData) \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData) \
    X(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData) \
    X(PFNGLGETBUFFERPARAMETERIVPROC, GetBufferParameteriv) \
    X(PFNGLMAPBUFFERPROC, MapBuffer) \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange) \
    X(PFNGLFLUSHMAPPEDBUFFERRANGEPROC, FlushMappedBufferRange) \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer) \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase) \
    X(PFNGLBINDBUFFERRANGEPROC, BindBufferRange) \
    X(PFNGLCOPYBUFFERSUBDATAPROC, CopyBufferSubData) \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) \
    X(PFNGLISVERTEXARRAYPROC, IsVertexArray) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer) \
    X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor) \
    X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f) \
    X(PFNGLCREATESHADERPROC, CreateShader) \
    X(PFNGLDELETESHADERPROC, DeleteShader) \
    X(PFNGLSHADERSOURCEPROC, ShaderSource) \
    X(PFNGLCOMPILESHADERPROC, CompileShader) \
    X(PFNGLGETSHADERIVPROC, GetShaderiv) \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) \
    X(PFNGLISSHADERPROC, IsShader) \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram) \
    X(PFNGLATTACHSHADERPROC, AttachShader) \
    X(PFNGLDETACHSHADERPROC, DetachShader) \
    X(PFNGLLINKPROGRAMPROC, LinkProgram) \
    X(PFNGLVALIDATEPROGRAMPROC, ValidateProgram) \
    X(PFNGLUSEPROGRAMPROC, UseProgram) \
    X(PFNGLISPROGRAMPROC, IsProgram) \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv) \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog) \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation) \
    X(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation) \
    X(PFNGLGETACTIVEATTRIBPROC, GetActiveAttrib) \
    X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform) \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) \
    X(PFNGLGETUNIFORMFVPROC, GetUniformfv) \
    X(PFNGLGETUNIFORMIVPROC, GetUniformiv) \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex) \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding) \
    X(PFNGLUNIFORM1FPROC, Uniform1f) \
    X(PFNGLUNIFORM2FPROC, Uniform2f) \
    X(PFNGLUNIFORM3FPROC, Uniform3f) \
    X(PFNGLUNIFORM4FPROC, Uniform4f) \
    X(PFNGLUNIFORM1IPROC, Uniform1i) \
    X(PFNGLUNIFORM2IPROC, Uniform2i) \
    X(PFNGLUNIFORM3IPROC, Uniform3i) \
    X(PFNGLUNIFORM4IPROC, Uniform4i) \
    X(PFNGLUNIFORM1FVPROC, Uniform1fv) \
    X(PFNGLUNIFORM2FVPROC, Uniform2fv) \
    X(PFNGLUNIFORM3FVPROC, Uniform3fv) \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv) \
    X(PFNGLUNIFORM1IVPROC, Uniform1iv) \
    X(PFNGLUNIFORM2IVPROC, Uniform2iv) \
    X(PFNGLUNIFORM3IVPROC, Uniform3iv) \
    X(PFNGLUNIFORM4IVPROC, Uniform4iv) \
    X(PFNGLUNIFORMMATRIX2FVPROC, UniformMatrix2fv) \
    X(PFNGLUNIFORMMATRIX3FVPROC, UniformMatrix3fv) \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) \
    X(PFNGLISFRAMEBUFFERPROC, IsFramebuffer) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) \
    X(PFNGLFRAMEBUFFERTEXTUREPROC, FramebufferTexture) \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer) \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer) \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv) \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers) \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv) \
    X(PFNGLCLEARBUFFERIVPROC, ClearBufferiv) \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) \
    X(PFNGLISRENDERBUFFERPROC, IsRenderbuffer) \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage) \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced) \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced) \
    X(PFNGLFENCESYNCPROC, FenceSync) \
    X(PFNGLISSYNCPROC, IsSync) \
    X(PFNGLDELETESYNCPROC, DeleteSync) \
    X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync) \
    X(PFNGLWAITSYNCPROC, WaitSync) \
    X(PFNGLGETSYNCIVPROC, GetSynciv) \
    X(PFNGLGENSAMPLERSPROC, GenSamplers) \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers) \
    X(PFNGLBINDSAMPLERPROC, BindSampler) \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)

// Kept apart from the core list because glAlphaFunc was removed from the core profile, and calling
// it or enabling GL_ALPHA_TEST there is an error. Load treats this list just like the core one: a
// missing entry is logged and raises the number returned. That is the difference from the
// extension list below, whose entries touch neither the missing count nor the loaded count, so a
// null there shows only when the pointer itself is tested.
#define BLASTOVAR_GL_COMPAT_FUNCTIONS(X) \
    X(PFNBVGLALPHAFUNCPROC, AlphaFunc)

// Entry points of extensions the renderer uses only where the driver has them: null otherwise,
// without a warning, and the caller checks before each use.
#define BLASTOVAR_GL_EXTENSION_FUNCTIONS(X) \
    X(PFNGLSCISSORARRAYVPROC, ScissorArrayv)

// With extern, each including file refers to the one pointer defined in GL.cpp; without it every
// such file would define its own, and linking would fail on duplicates. The pointers are declared
// outside any namespace because the gl macros expand to the bare bvgl name, which code in other
// namespaces must be able to find. For example, the entry for Clear becomes extern PFNGLCLEARPROC
// bvgl_Clear;
#define BLASTOVAR_GL_DECLARE(type, name) extern type bvgl_##name;
BLASTOVAR_GL_CORE_FUNCTIONS(BLASTOVAR_GL_DECLARE)
BLASTOVAR_GL_COMPAT_FUNCTIONS(BLASTOVAR_GL_DECLARE)
BLASTOVAR_GL_EXTENSION_FUNCTIONS(BLASTOVAR_GL_DECLARE)
#undef BLASTOVAR_GL_DECLARE

#define glCullFace bvgl_CullFace
#define glFrontFace bvgl_FrontFace
#define glHint bvgl_Hint
#define glLineWidth bvgl_LineWidth
#define glPointSize bvgl_PointSize
#define glPolygonMode bvgl_PolygonMode
#define glScissor bvgl_Scissor
#define glTexParameterf bvgl_TexParameterf
#define glTexParameterfv bvgl_TexParameterfv
#define glTexParameteri bvgl_TexParameteri
#define glTexParameteriv bvgl_TexParameteriv
#define glTexImage2D bvgl_TexImage2D
#define glTexSubImage2D bvgl_TexSubImage2D
#define glTexImage3D bvgl_TexImage3D
#define glTexSubImage3D bvgl_TexSubImage3D
#define glDrawBuffer bvgl_DrawBuffer
#define glReadBuffer bvgl_ReadBuffer
#define glClear bvgl_Clear
#define glClearColor bvgl_ClearColor
#define glClearStencil bvgl_ClearStencil
#define glClearDepth bvgl_ClearDepth
#define glStencilMask bvgl_StencilMask
#define glColorMask bvgl_ColorMask
#define glDepthMask bvgl_DepthMask
#define glDepthFunc bvgl_DepthFunc
#define glDepthRange bvgl_DepthRange
#define glDisable bvgl_Disable
#define glEnable bvgl_Enable
#define glIsEnabled bvgl_IsEnabled
#define glFinish bvgl_Finish
#define glFlush bvgl_Flush
#define glBlendFunc bvgl_BlendFunc
#define glBlendFuncSeparate bvgl_BlendFuncSeparate
#define glBlendEquation bvgl_BlendEquation
#define glBlendEquationSeparate bvgl_BlendEquationSeparate
#define glBlendColor bvgl_BlendColor
#define glStencilFunc bvgl_StencilFunc
#define glStencilOp bvgl_StencilOp
#define glStencilFuncSeparate bvgl_StencilFuncSeparate
#define glStencilOpSeparate bvgl_StencilOpSeparate
#define glPixelStorei bvgl_PixelStorei
#define glReadPixels bvgl_ReadPixels
#define glGetBooleanv bvgl_GetBooleanv
#define glGetFloatv bvgl_GetFloatv
#define glGetIntegerv bvgl_GetIntegerv
#define glGetError bvgl_GetError
#define glGetString bvgl_GetString
#define glGetStringi bvgl_GetStringi
#define glGetTexImage bvgl_GetTexImage
#define glGetTexParameteriv bvgl_GetTexParameteriv
#define glGetTexLevelParameteriv bvgl_GetTexLevelParameteriv
#define glViewport bvgl_Viewport
#define glDrawArrays bvgl_DrawArrays
#define glDrawElements bvgl_DrawElements
#define glDrawRangeElements bvgl_DrawRangeElements
#define glPolygonOffset bvgl_PolygonOffset
#define glBindTexture bvgl_BindTexture
#define glDeleteTextures bvgl_DeleteTextures
#define glGenTextures bvgl_GenTextures
#define glIsTexture bvgl_IsTexture
#define glActiveTexture bvgl_ActiveTexture
#define glGenerateMipmap bvgl_GenerateMipmap
#define glCopyTexSubImage2D bvgl_CopyTexSubImage2D
#define glGenBuffers bvgl_GenBuffers
#define glDeleteBuffers bvgl_DeleteBuffers
#define glBindBuffer bvgl_BindBuffer
#define glIsBuffer bvgl_IsBuffer
#define glBufferData bvgl_BufferData
#define glBufferSubData bvgl_BufferSubData
#define glGetBufferSubData bvgl_GetBufferSubData
#define glGetBufferParameteriv bvgl_GetBufferParameteriv
#define glMapBuffer bvgl_MapBuffer
#define glMapBufferRange bvgl_MapBufferRange
#define glFlushMappedBufferRange bvgl_FlushMappedBufferRange
#define glUnmapBuffer bvgl_UnmapBuffer
#define glBindBufferBase bvgl_BindBufferBase
#define glBindBufferRange bvgl_BindBufferRange
#define glCopyBufferSubData bvgl_CopyBufferSubData
#define glGenVertexArrays bvgl_GenVertexArrays
#define glDeleteVertexArrays bvgl_DeleteVertexArrays
#define glBindVertexArray bvgl_BindVertexArray
#define glIsVertexArray bvgl_IsVertexArray
#define glEnableVertexAttribArray bvgl_EnableVertexAttribArray
#define glDisableVertexAttribArray bvgl_DisableVertexAttribArray
#define glVertexAttribPointer bvgl_VertexAttribPointer
#define glVertexAttribIPointer bvgl_VertexAttribIPointer
#define glVertexAttribDivisor bvgl_VertexAttribDivisor
#define glVertexAttrib4f bvgl_VertexAttrib4f
#define glCreateShader bvgl_CreateShader
#define glDeleteShader bvgl_DeleteShader
#define glShaderSource bvgl_ShaderSource
#define glCompileShader bvgl_CompileShader
#define glGetShaderiv bvgl_GetShaderiv
#define glGetShaderInfoLog bvgl_GetShaderInfoLog
#define glIsShader bvgl_IsShader
#define glCreateProgram bvgl_CreateProgram
#define glDeleteProgram bvgl_DeleteProgram
#define glAttachShader bvgl_AttachShader
#define glDetachShader bvgl_DetachShader
#define glLinkProgram bvgl_LinkProgram
#define glValidateProgram bvgl_ValidateProgram
#define glUseProgram bvgl_UseProgram
#define glIsProgram bvgl_IsProgram
#define glGetProgramiv bvgl_GetProgramiv
#define glGetProgramInfoLog bvgl_GetProgramInfoLog
#define glBindAttribLocation bvgl_BindAttribLocation
#define glGetAttribLocation bvgl_GetAttribLocation
#define glBindFragDataLocation bvgl_BindFragDataLocation
#define glGetActiveAttrib bvgl_GetActiveAttrib
#define glGetActiveUniform bvgl_GetActiveUniform
#define glGetUniformLocation bvgl_GetUniformLocation
#define glGetUniformfv bvgl_GetUniformfv
#define glGetUniformiv bvgl_GetUniformiv
#define glGetUniformBlockIndex bvgl_GetUniformBlockIndex
#define glUniformBlockBinding bvgl_UniformBlockBinding
#define glUniform1f bvgl_Uniform1f
#define glUniform2f bvgl_Uniform2f
#define glUniform3f bvgl_Uniform3f
#define glUniform4f bvgl_Uniform4f
#define glUniform1i bvgl_Uniform1i
#define glUniform2i bvgl_Uniform2i
#define glUniform3i bvgl_Uniform3i
#define glUniform4i bvgl_Uniform4i
#define glUniform1fv bvgl_Uniform1fv
#define glUniform2fv bvgl_Uniform2fv
#define glUniform3fv bvgl_Uniform3fv
#define glUniform4fv bvgl_Uniform4fv
#define glUniform1iv bvgl_Uniform1iv
#define glUniform2iv bvgl_Uniform2iv
#define glUniform3iv bvgl_Uniform3iv
#define glUniform4iv bvgl_Uniform4iv
#define glUniformMatrix2fv bvgl_UniformMatrix2fv
#define glUniformMatrix3fv bvgl_UniformMatrix3fv
#define glUniformMatrix4fv bvgl_UniformMatrix4fv
#define glGenFramebuffers bvgl_GenFramebuffers
#define glDeleteFramebuffers bvgl_DeleteFramebuffers
#define glBindFramebuffer bvgl_BindFramebuffer
#define glIsFramebuffer bvgl_IsFramebuffer
#define glCheckFramebufferStatus bvgl_CheckFramebufferStatus
#define glFramebufferTexture2D bvgl_FramebufferTexture2D
#define glFramebufferTexture bvgl_FramebufferTexture
#define glFramebufferRenderbuffer bvgl_FramebufferRenderbuffer
#define glBlitFramebuffer bvgl_BlitFramebuffer
#define glGetFramebufferAttachmentParameteriv bvgl_GetFramebufferAttachmentParameteriv
#define glDrawBuffers bvgl_DrawBuffers
#define glClearBufferfv bvgl_ClearBufferfv
#define glClearBufferiv bvgl_ClearBufferiv
#define glGenRenderbuffers bvgl_GenRenderbuffers
#define glDeleteRenderbuffers bvgl_DeleteRenderbuffers
#define glBindRenderbuffer bvgl_BindRenderbuffer
#define glIsRenderbuffer bvgl_IsRenderbuffer
#define glRenderbufferStorage bvgl_RenderbufferStorage
#define glRenderbufferStorageMultisample bvgl_RenderbufferStorageMultisample
#define glDrawArraysInstanced bvgl_DrawArraysInstanced
#define glDrawElementsInstanced bvgl_DrawElementsInstanced
#define glFenceSync bvgl_FenceSync
#define glIsSync bvgl_IsSync
#define glDeleteSync bvgl_DeleteSync
#define glClientWaitSync bvgl_ClientWaitSync
#define glWaitSync bvgl_WaitSync
#define glGetSynciv bvgl_GetSynciv
#define glGenSamplers bvgl_GenSamplers
#define glDeleteSamplers bvgl_DeleteSamplers
#define glBindSampler bvgl_BindSampler
#define glSamplerParameteri bvgl_SamplerParameteri
#define glAlphaFunc bvgl_AlphaFunc
#define glScissorArrayv bvgl_ScissorArrayv

namespace GL {

// Loads every entry point through SDL_GL_GetProcAddress; a context must be current. Each entry
// point the driver lacks is logged and left null (an extension's quietly). Returns how many were
// missing, extensions' not counted.
int Load();
// The number of entry points loaded by the last Load (0 before it).
int LoadedCount();

// A vertex array over one static buffer of vec4 vertices at attribute 0 (position and texture
// coordinates), as the sprite quad and the full-screen quad use. Leaves nothing bound.
void MakeVec4VertexArray(const float* vertices, std::size_t bytes, GLuint& array, GLuint& buffer);

// Counts new texel and vertex data given to GL (textures, font atlases, meshes), from any thread: a
// picture kept from an earlier frame is only worth showing again while the count stands.
void NotePictureDataChanged();
// The count starts at 0 and only goes up, so it is meant to be compared with a value read earlier:
// 7 when a picture was kept and 9 now means two changes were noted, though not which data they
// touched. Nothing counts by itself; code that uploads must call NotePictureDataChanged, and
// MakeVec4VertexArray does not do so. FrameCache::Holds does not look at this count either, only
// at its signature, the screen size and whether a picture is held, so a caller must work the count
// into the signature or call FrameCache::Forget when it moves.
std::uint64_t PictureDataChanges();

} // namespace GL
