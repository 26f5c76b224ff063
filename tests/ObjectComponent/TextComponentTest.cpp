/*
 * Runs a text component through its owner's update and checks what reaches the static
 * Renderer::textList. Each test attaches a component to the fixture's object, updates that object,
 * then reads the submitted entries. Updates append to the list and nothing empties it within a
 * test, so sizes and indices count across updates. The fixture therefore clears it both before and
 * after each test.
 */
#include "Game/GameObject.h"
#include "ObjectComponent/TextComponent.h"
#include "ObjectComponent/TransformComponent.h"
#include "System/Graphics/Renderer/Renderer.h"
#include "support/PackFonts.h"

#include <gtest/gtest.h>

using ObjectComponent::TextComponent;

namespace {

struct TextComponentTest : ::testing::Test {
    void SetUp() override
    {
        TestSupport::PackFonts();
        Renderer::textList.clear();
        object = std::make_shared<Game::GameObject>("label");
        object->GetComponent<ObjectComponent::TransformComponent>()->Position = {100.0f, -20.0f, 3.0f};
    }
    void TearDown() override { Renderer::textList.clear(); }

    std::shared_ptr<Game::GameObject> object;
};

TEST_F(TextComponentTest, FollowsItsObjectAndSubmitsWhileVisible)
{
    auto component = std::make_shared<TextComponent>(object, "Ready", 0.0f);
    object->AddComponent(component);
    EXPECT_EQ(component->type, ObjectComponent::ComponentType::Text);
    component->offset = {5.0f, 7.0f};
    component->scale = {2.0f, 3.0f};

    // The owner stands at (100, -20) and the offset is (5, 7), so the text lands at (105, -13);
    // the owner's z of 3 plays no part.
    object->Update(0.016f);
    ASSERT_EQ(Renderer::textList.size(), 1u);
    const auto& submitted = Renderer::textList[0];
    EXPECT_EQ(submitted.source, "Ready");
    EXPECT_EQ(submitted.position, glm::vec2(105.0f, -13.0f));
    EXPECT_EQ(submitted.scale, glm::vec2(2.0f, 3.0f));

    component->bVisible = false;
    // The list still holds the first entry, so a size that stays at 1 shows the hidden update
    // added nothing.
    object->Update(0.016f);
    EXPECT_EQ(Renderer::textList.size(), 1u);
    EXPECT_EQ(component->text->position, glm::vec2(105.0f, -13.0f)); // still placed while hidden

    // Without an owner the offset alone places it.
    TextComponent loose(nullptr, "Loose", -1.0f);
    loose.offset = {1.0f, 2.0f};
    // No object holds this component, so it is updated directly; its entry follows the earlier
    // one, at index 1.
    loose.Update(0.0f);
    ASSERT_EQ(Renderer::textList.size(), 2u);
    EXPECT_EQ(Renderer::textList[1].position, glm::vec2(1.0f, 2.0f));
}

// A placement moves the text from where it would stand to where it is drawn, in the same update,
// and is told where its owner stands.
TEST_F(TextComponentTest, APlacementMovesTheTextWhereItIsDrawn)
{
    auto component = std::make_shared<TextComponent>(object, "Dummy", -1.0f);
    object->AddComponent(component);
    component->offset = {0.0f, 96.0f};
    glm::vec2 told{0.0f}, wanted{0.0f};
    // The lambda writes to this test's locals by reference, so the object must not be updated once
    // the test body has ended.
    component->placement = [&](const System::Graphics::Text& text, glm::vec2 origin) {
        told = origin;
        wanted = text.position;
        return text.position + glm::vec2(30.0f, -10.0f);
    };
    object->Update(0.016f);
    EXPECT_EQ(told, glm::vec2(100.0f, -20.0f));
    // The placement sees owner plus offset, -20 + 96 = 76, and its returned shift of (30, -10)
    // then gives (130, 66).
    EXPECT_EQ(wanted, glm::vec2(100.0f, 76.0f));
    ASSERT_EQ(Renderer::textList.size(), 1u);
    EXPECT_EQ(Renderer::textList[0].position, glm::vec2(130.0f, 66.0f));
    EXPECT_EQ(component->text->position, glm::vec2(130.0f, 66.0f));
}

TEST_F(TextComponentTest, WrapWidthSubmitsLinesAndClonesCarryNoText)
{
    auto component = std::make_shared<TextComponent>(object, "one two three four five six", 1.0f);
    component->text->lineHeight = 12;
    // Measuring the limit with the text's own font keeps the test independent of glyph sizes; "one
    // two" is 7 characters, hence the bound on each line below.
    component->wrapWidth = component->text->GetWidth("one two");
    object->AddComponent(component);
    object->Update(0.016f);
    ASSERT_GE(Renderer::textList.size(), 3u);
    for (const auto& line : Renderer::textList) EXPECT_LE(line.displayText.size(), 7u) << line.displayText;
    EXPECT_EQ(component->Clone(object), nullptr);
}

} // namespace
