/*
 * Builds small node trees by hand and checks what the nodes work out from their place in them:
 * boxes, fonts, index paths, the answers of focus searches, and the state left after children are
 * dropped or copied through reflection. Coordinates are logical, with the origin at the screen's
 * centre and y up, and a node's position is the centre of its box. Where boxes are checked, the
 * root gets SetParent(nullptr) before any child is added, because that gives it the 1280 x 720 box
 * the children are measured against.
 */
#include "support/HeadlessImGui.h"
#include "GUIFixture.h"

#include "System/Graphics/Font.h"
#include "System/Graphics/Text.h"

#include <imgui.h>
#include <rttr/type>

namespace GUITest {

using GUINodeTest = GUIFixture;

TEST_F(GUINodeTest, LayoutFollowsAnchorAndRelativeSizeAgainstTheLogicalScreen)
{
    auto root = std::make_shared<GUIContainer>();
    root->SetParent(nullptr);
    EXPECT_EQ(root->position, glm::vec2(0, 0));
    EXPECT_EQ(root->size, glm::vec2(1280, 720));

    struct Case {
        glm::vec2 anchor, relativeSize, position, size;
    };
    // The position is the parent's centre plus the anchor times half the parent's size, and the
    // size is a share of the parent's. In the last row y is 0.5 * 360 = 180, and the size is 0.25
    // * 1280 by 0.5 * 720.
    const Case cases[] = {
        {{1, 1}, {0.5f, 0.25f}, {640, 360}, {640, 180}},
        {{-1, -1}, {1, 1}, {-640, -360}, {1280, 720}},
        {{0, 0.5f}, {0.25f, 0.5f}, {0, 180}, {320, 360}},
    };
    for (const Case& c : cases) {
        auto child = Plain();
        child->anchor = c.anchor;
        child->relativeSize = c.relativeSize;
        // Adding a child lays it out at once, so its anchor and size are set first. Changing them
        // afterwards needs an UpdateLayout, as the parent below shows.
        root->AddChild(child);
        EXPECT_EQ(child->position, c.position) << c.anchor.x << "," << c.anchor.y;
        EXPECT_EQ(child->size, c.size);
    }

    // A grandchild lays out against its parent's box, and follows a later change of the parent.
    auto parent = root->GetChildren()[0];
    auto grandchild = Plain();
    grandchild->anchor = {-1, 0};
    grandchild->relativeSize = {0.5f, 0.5f};
    parent->AddChild(grandchild);
    // The parent is the first row's node, 640 x 180 around (640, 360), so anchor -1 gives x = 640
    // - 320.
    EXPECT_EQ(grandchild->position, glm::vec2(320, 360));
    parent->anchor = {0, 0};
    // Laying out the parent carries on down to its children. The parent's centre moves to (0, 0)
    // and the grandchild follows to x = 0 - 320, while its size stays half of 640 x 180.
    parent->UpdateLayout();
    EXPECT_EQ(grandchild->position, glm::vec2(-320, 0));
    EXPECT_EQ(grandchild->size, glm::vec2(320, 90));
}

TEST_F(GUINodeTest, TextTakesItsFontFromTheNodeWidthAndSitsBelowTheCentre)
{
    using System::Graphics::FontManager;
    // The widths sit on both sides of each limit: above 800 takes the largest font, above 400 the
    // middle one, and the limits themselves fall to the smaller font.
    const std::pair<float, FontManager::FontId> cases[] = {{900, FontManager::BORG_96}, {800.5f, FontManager::BORG_96},
                                                           {800, FontManager::BORG_72}, {401, FontManager::BORG_72},
                                                           {400, FontManager::BORG_36}, {0, FontManager::BORG_36}};
    auto root = std::make_shared<GUIContainer>();
    root->SetParent(nullptr);
    for (auto [width, font] : cases) {
        auto node = Plain();
        // Dividing by the root's 1280 makes the node exactly as wide as the row says.
        node->relativeSize = {width / 1280.0f, 1};
        // This anchor puts the node's centre at y = 100. The text is expected at 88, so it sits 12
        // below the centre whatever the font.
        node->anchor = {0, 100 / 360.0f};
        root->AddChild(node);
        const auto& text = *node->GetText();
        EXPECT_EQ(text.font, FontManager::GetInstance().Get(font)) << width;
        EXPECT_EQ(text.lineHeight, FontForWidth(width).pixelSize) << width;
        EXPECT_NEAR(text.position.y, 88.0f, 1e-3f) << width;
        EXPECT_EQ(text.position.x, 0.0f);
    }
}

TEST_F(GUINodeTest, InspectorLeavesALongCaptionWhole)
{
    TestSupport::HeadlessImGui imgui;

    auto label = std::make_shared<GUILabel>();
    label->name = "caption";
    // Nothing is typed in this case, so drawing the text's field must not write back a shortened
    // copy.
    const std::string caption(600, 'x');
    label->SetText(caption);
    for (int frame = 0; frame < 3; ++frame) {
        ImGui::NewFrame();
        ImGui::Begin("inspect");
        // ImGui keeps a tree node's open state in the current window's storage under the node's
        // id. Setting it between Begin and InspectNode opens the node without a click, so that its
        // contents are really drawn.
        ImGui::GetStateStorage()->SetInt(ImGui::GetID("Text##caption"), 1); // the text's tree node open
        InspectNode(label, 0);
        ImGui::End();
        ImGui::Render();
    }
    EXPECT_EQ(label->GetText()->source, caption);
}

TEST_F(GUINodeTest, IndexPathsAndDepthsRunFromTheNodeUpToTheRoot)
{
    auto root = std::make_shared<GUIContainer>();
    root->SetParent(nullptr);
    auto a = Plain(), b = Plain(), c = Plain(), d = Plain();
    root->AddChild(a);
    root->AddChild(b);
    b->AddChild(c);
    b->AddChild(d);
    // A path starts with the node's own index and ends with that of the root's child above it.
    // Both nodes lie under b, which is child 1 of the root, so d is {1, 1} and c is {0, 1}.
    EXPECT_EQ(d->indexPath, (std::deque<std::int32_t>{1, 1}));
    EXPECT_EQ(c->indexPath, (std::deque<std::int32_t>{0, 1}));
    // The stencil value equals the depth: d is two levels below the root.
    EXPECT_EQ(d->stencilValue, 2);
    EXPECT_TRUE(root->indexPath.empty());
    // c is a grandchild, and only direct children are looked up. A caller must compare the result
    // with the child count before using it as an index.
    EXPECT_EQ(root->GetChildIndex(c.get()), 2u); // absent: the child count
}

TEST_F(GUINodeTest, FocusSearchesSkipInertChildrenAndDoNotWrap)
{
    auto root = std::make_shared<GUIContainer>();
    auto a = Plain(), inert = Plain(false), b = Plain(), tail = Plain(false);
    for (auto& n : {a, inert, b, tail}) root->AddChild(n);
    auto stranger = Plain();

    EXPECT_EQ(root->GetNextFocusableChild(a), b);
    // Only the inert tail follows b, so the search ends with null and does not return to a.
    EXPECT_EQ(root->GetNextFocusableChild(b), nullptr);
    EXPECT_EQ(root->GetPrevFocusableChild(b), a);
    EXPECT_EQ(root->GetPrevFocusableChild(a), nullptr);
    // A null start gives null in both directions, unlike a node that is merely not a child.
    EXPECT_EQ(root->GetNextFocusableChild(nullptr), nullptr);
    EXPECT_EQ(root->GetPrevFocusableChild(nullptr), nullptr);
    EXPECT_EQ(root->GetNextFocusableChild(stranger), nullptr);
    // The backward search starts past the end, skips the inert tail and finds b. The forward
    // search from the same place has nothing left to look at.
    EXPECT_EQ(root->GetPrevFocusableChild(stranger), b); // counts as lying after the last child
    EXPECT_EQ(root->GetFirstFocusableChild(), a);
    EXPECT_EQ(root->GetLastFocusableChild(), b);
    EXPECT_EQ(std::make_shared<GUIContainer>()->GetFirstFocusableChild(), nullptr);
}

TEST_F(GUINodeTest, FirstFocusableChildWalksDownTheContainerChain)
{
    // root > container > button: the container comes back, now focusing the button.
    {
        auto root = std::make_shared<GUIContainer>();
        auto box = std::make_shared<GUIContainer>();
        box->bInteractive = true;
        auto button = Button("b");
        box->AddChild(button);
        root->AddChild(box);
        // The search is more than a query: it sets the focus on each link as it walks down, so the
        // two checks after it depend on this call having run.
        EXPECT_EQ(root->GetFirstFocusableChild(), box);
        EXPECT_EQ(box->GetFocusedChild(), button);
        EXPECT_EQ(button->ShownTexture(), "buttonFocused");
        // The two searches answer differently for the same tree: the last-child search returns the
        // button itself, not the container around it.
        EXPECT_EQ(root->GetLastFocusableChild(), button);
    }
    // root > A > B > button: the innermost container comes back, every link focused.
    {
        auto root = std::make_shared<GUIContainer>();
        auto outer = std::make_shared<GUIContainer>(), inner = std::make_shared<GUIContainer>();
        outer->bInteractive = inner->bInteractive = true;
        auto button = Button("b");
        inner->AddChild(button);
        outer->AddChild(inner);
        root->AddChild(outer);
        // The answer is the innermost container and not the button, which is then reached through
        // that container's focused child.
        EXPECT_EQ(root->GetFirstFocusableChild(), inner);
        EXPECT_EQ(outer->GetFocusedChild(), inner);
        EXPECT_EQ(inner->GetFocusedChild(), button);
    }
    // Nodes of the container type that are not containers are answers in themselves.
    {
        auto root = std::make_shared<GUIContainer>();
        auto selector = std::make_shared<GUILeftRight>();
        auto menu = std::make_shared<GUIMainMenu>(nullptr, nullptr, nullptr, nullptr);
        root->AddChild(selector);
        root->AddChild(menu);
        // The selector reports the container type without being a GUIContainer, so the type value
        // alone cannot tell a search whether it may walk down into a node.
        EXPECT_EQ(selector->GetType(), Container);
        EXPECT_EQ(root->GetFirstFocusableChild(), selector);
        EXPECT_EQ(root->GetLastFocusableChild(), menu);
    }
}

TEST_F(GUINodeTest, DroppedChildrenForgetTheirParent)
{
    // Held outside the block so that both nodes outlive their parent.
    auto removed = Plain(), cleared = Plain();
    {
        auto parent = std::make_shared<GUIContainer>();
        parent->AddChild(removed);
        parent->AddChild(cleared);
        parent->RemoveChild(removed);
        EXPECT_EQ(removed->GetParent(), nullptr);
        parent->ClearChildren();
        EXPECT_EQ(cleared->GetParent(), nullptr);
        // Null is ignored by both calls: nothing is removed, and no empty entry joins the
        // children.
        parent->RemoveChild(nullptr);
        parent->AddChild(nullptr);
        EXPECT_TRUE(parent->GetChildren().empty());
    }
    // The parent is gone: a later layout lays the node out as a root instead of reading freed memory.
    for (auto& n : {removed, cleared}) {
        // A root ignores relativeSize and takes the whole 1280 x 720, so a half-size result would
        // show that a parent was still being used.
        n->relativeSize = {0.5f, 0.5f};
        n->SetParent(nullptr);
        EXPECT_EQ(n->size, glm::vec2(1280, 720));
        EXPECT_TRUE(n->indexPath.empty());
    }
}

TEST_F(GUINodeTest, ChildrenPropertyRebuildsTheTreeFromCopies)
{
    auto source = std::make_shared<GUIContainer>();
    auto button = Button("ok");
    button->anchor = {0.5f, 0};
    auto label = std::make_shared<GUILabel>();
    label->AddChild(Plain());
    source->AddChild(button);
    source->AddChild(label);

    const rttr::property children = rttr::type::get<GUINode>().get_property("children");
    ASSERT_TRUE(children.is_valid());
    // Reading the property copies the children, so the source keeps its own nodes and the target
    // is built from separate ones.
    const rttr::variant copies = children.get_value(*source);

    auto target = std::make_shared<GUIContainer>();
    target->SetParent(nullptr);
    // This child must be gone afterwards: setting the property replaces the children, leaving two
    // and not three.
    target->AddChild(Plain());
    ASSERT_TRUE(children.set_value(*target, copies));

    ASSERT_EQ(target->GetChildren().size(), 2u);
    const auto& first = target->GetChildren()[0];
    // The copies keep the node's own data, such as type, name, anchor and interactivity, but lose
    // the widget class and its sprite. Code that gets a tree this way cannot cast a node of type
    // Button to GUIButton.
    EXPECT_EQ(rttr::type::get(*first), rttr::type::get<GUINode>()); // plain nodes, not widgets
    EXPECT_EQ(first->GetType(), eNodeType::Button);
    EXPECT_EQ(first->name, "ok");
    EXPECT_TRUE(first->bInteractive);
    EXPECT_EQ(first->GetSprite(), nullptr);
    // The copy has been laid out against the target: anchor 0.5 of half the width, 0.5 * 640 =
    // 320.
    EXPECT_EQ(first->position, glm::vec2(320, 0));
    EXPECT_EQ(first->GetParent(), target.get());

    // The copied grandchild points at its new parent, not at a temporary copy that is gone.
    const auto& grandchild = target->GetChildren()[1]->GetChildren().at(0);
    EXPECT_EQ(grandchild->GetParent(), target->GetChildren()[1].get());
    target->UpdateLayout();
    // The grandchild is child 0 of the target's child 1, and its own index comes first.
    EXPECT_EQ(grandchild->indexPath, (std::deque<std::int32_t>{0, 1}));
}

} // namespace GUITest
