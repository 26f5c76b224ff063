#pragma once
// A clean GUI manager, message queue and log for each case, with the menu sounds recorded instead of
// played.
#include "System/Graphics/GUI/GUIManager.h"
#include "System/Graphics/GUI/GUIWidgets.h"
#include "System/LogCapture.h"
#include "System/MessageQueue.h"
#include "support/PackFonts.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace GUITest {

using namespace System::Graphics::GUI;

class GUIFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::PackFonts(); // before any node's text asks for a font
        MessageQueue::GetInstance()->ResetForTests();
        manager().ResetForTests();
        GUIManager::SetSoundSinkForTests([this](int sfx) { sounds.push_back(sfx); });
    }
    void TearDown() override
    {
        manager().ResetForTests();
        GUIManager::SetSoundSinkForTests(nullptr);
        MessageQueue::GetInstance()->ResetForTests();
    }

    static GUIManager& manager() { return GUIManager::GetInstance(); }

    // Queues the message ids and dispatches them, as a frame's start would.
    static void Send(std::initializer_list<int> ids)
    {
        for (int id : ids) MessageQueue::GetInstance()->Send(id);
        MessageQueue::GetInstance()->Dispatch();
    }

    static std::shared_ptr<GUIButton> Button(const std::string& name)
    {
        auto b = std::make_shared<GUIButton>();
        b->name = name;
        return b;
    }

    static std::shared_ptr<GUINode> Plain(bool interactive = true)
    {
        auto n = std::make_shared<GUINode>(Widget);
        n->bInteractive = interactive;
        return n;
    }

    int Count(int sfx) const { return int(std::count(sounds.begin(), sounds.end(), sfx)); }

    LogCapture log;
    std::vector<int> sounds;
};

} // namespace GUITest
