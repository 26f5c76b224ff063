/*
 * Declares one program-wide list of texts and a function taking a text by value.
 */
#pragma once
#include "System/Graphics/Text.h"

#include <vector>

namespace Renderer {

extern std::vector<System::Graphics::Text> textList;

void SubmitText(System::Graphics::Text text);

} // namespace Renderer
