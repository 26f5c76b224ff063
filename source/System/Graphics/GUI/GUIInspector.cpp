// Reflection of the node classes and the tree inspector of the "GUI Debug" window.
#include "System/Graphics/GUI/GUINode.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/Graphics/Sprite.h"
#include "System/Graphics/Text.h"
#include "Utility/Registration.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <string>

// Makes the node classes known to rttr by name, so that generic code can build them and reach
// their properties. The children property passes through GetChildCopies and SetChildCopies: a
// reader gets copies, and changes to them reach the tree only when the list is set again.
BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using namespace System::Graphics::GUI;
    registration::enumeration<eNodeType>("Widget Type")(
        value("Widget", Widget), value("Container", Container), value("Button", Button), value("Label", Label),
        value("Picture", Picture), value("Dial", Dial), value("DialWidget", DialWidget));

    registration::class_<GUINode>("GUINode")
        .constructor<>()
        .property("stencilValue", &GUINode::stencilValue)
        .property("stencilMask", &GUINode::stencilMask)
        .property("generation", &GUINode::generation)
        .property("bMouseOverWidget", &GUINode::bMouseOverWidget)
        .property("bVisible", &GUINode::bVisible)
        .property("bInteractive", &GUINode::bInteractive)
        .property("name", &GUINode::name)
        .property("children", &GUINode::GetChildCopies, &GUINode::SetChildCopies);

    registration::class_<GUIButton>("GUIButton").constructor<>()(policy::ctor::as_std_shared_ptr);
    registration::class_<GUIContainer>("GUIContainer").constructor<>()(policy::ctor::as_std_shared_ptr);
    registration::class_<GUIVerticalBox>("GUIVerticalBox").constructor<>()(policy::ctor::as_std_shared_ptr);
    registration::class_<GUIHorizontalBox>("GUIHorizontalBox").constructor<>()(policy::ctor::as_std_shared_ptr);
}

namespace System::Graphics::GUI {

namespace {

void InspectText(GUINode& node)
{
    const auto text = node.GetText();
    // ImGui shows only the part before ## but hashes the whole label into the id, so the node's
    // name tells entries apart. TreePop may follow only a TreeNode that returned true, hence the
    // return here.
    if (!text || !ImGui::TreeNode(("Text##" + node.name).c_str())) return;
    // Edited as a string of its own: a long caption survives the field being open, and only a
    // real edit writes it back.
    std::string edited = text->source;
    if (ImGui::InputText("Text:", &edited)) node.SetText(edited);
    ImGui::ColorEdit4("Color", &text->color.x);
    ImGui::TreePop();
}

void InspectLayout(GUINode& node)
{
    if (!ImGui::TreeNode(("Size & Position##" + node.name).c_str())) return;
    bool changed = false;
    // With |= every slider is drawn each frame; a short-circuiting || would skip those after a
    // changed one. An anchor of 1 puts the node's centre on its parent's edge, larger values
    // beyond it.
    changed |= ImGui::SliderFloat("Relative x", &node.anchor.x, -3.0f, 3.0f, "%.3f");
    changed |= ImGui::SliderFloat("Relative y", &node.anchor.y, -3.0f, 3.0f, "%.3f");
    changed |= ImGui::SliderFloat("Relative sizex", &node.relativeSize.x, 0.0f, 1.0f, "%.3f");
    changed |= ImGui::SliderFloat("Relative sizey", &node.relativeSize.y, 0.0f, 1.0f, "%.3f");
    // Derives position and size anew for the node and its subtree. A node without a parent keeps
    // the full screen whatever the sliders say.
    if (changed) node.UpdateLayout();
    ImGui::TreePop();
}

} // namespace

int InspectNode(const std::shared_ptr<GUINode>& node, int counter)
{
    // Returns before Indent, so that Indent and Unindent stay paired.
    if (!node) return counter;
    ImGui::Indent();
    InspectText(*node);
    if (auto sprite = node->GetSprite()) sprite->Inspect();
    InspectLayout(*node);
    const auto& children = node->GetChildren();
    ImGui::Text("Num Children %d", static_cast<int>(children.size()));
    // A copy: the inspector's edits may change the tree while it is walked.
    const std::deque<std::shared_ptr<GUINode>> walk = children;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        // Two children of type name GUIButton become GUIButton##0 and GUIButton##1, so their ids
        // differ though both read GUIButton. The open state thus belongs to the place in the list,
        // not to the node.
        const std::string label = rttr::type::get(*walk[i]).get_name().to_string() + "##" + std::to_string(i);
        if (ImGui::TreeNode(label.c_str())) {
            InspectNode(walk[i], counter);
            ImGui::TreePop();
        }
    }
    ImGui::Unindent();
    return counter;
}

} // namespace System::Graphics::GUI
