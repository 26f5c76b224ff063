#pragma once
// The renderer's GL side: the drawing that binds and issues a pass's calls as its plan (Plan.h) lays
// them out, and the drawing of the other lists. Shared by the renderer's own files only.
#include "System/Graphics/Renderer/Context.h"

#include <glm/mat4x4.hpp>

#include <vector>

namespace Renderer {

void SetBlend(Context& context, const System::Graphics::BlendFunction& f);
void SetDepthTest(bool on);

// The settings a pass is planned with in `viewport`, from the switches and the GL state as they stand.
PlanSettings CurrentPlanSettings(const Context& context, const glm::ivec4& viewport);
// Issues the plan's calls, on whatever is bound.
void DrawPlanned(Context& context, const PassPlan& plan);
void DrawSpineMeshes(Context& context, const std::vector<SpineMeshItem>& meshes, const glm::mat4& projectionView);
void DrawDebugShapes(Context& context, const std::vector<DebugShape>& shapes, const glm::mat4& projectionView);
void DrawTexts(Context& context, const std::vector<System::Graphics::Text>& texts, const glm::mat4& projectionView);

// The instanced programs' GL objects, made on this context as they are needed.
void ForgetBatchPrograms(Context& context);
void DeleteDrawObjects(Context& context);

} // namespace Renderer
