#include "System/Graphics/Renderer.h"

namespace Renderer {

std::vector<System::Graphics::Text> textList;

void SubmitText(System::Graphics::Text text) { textList.push_back(std::move(text)); }

} // namespace Renderer
