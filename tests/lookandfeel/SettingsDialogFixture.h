#pragma once

#include "common/UiTestKit.h"
#include "core/AppSettings.h"
#include "lookandfeel/DrumTheme.h"
#include "lookandfeel/GeneralSettingsComponent.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "lookandfeel/ZanticSettingsDialog.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

/** A fresh user profile, the shared look and feel in the default theme, and an opener
    component on the desktop (as the editor view is) to open the dialog from. */
struct SettingsDialogFixture  : ::testing::Test
{
    SettingsDialogFixture()
    {
        wipeProfile();
        settings = std::make_unique<AppSettings>();
        lookAndFeel->applyTheme (findDrumTheme ("violet-hot-pink"));
        opener = std::make_unique<juce::Component>();
        openerWindow = std::make_unique<zantic::test::DesktopWindow> (*opener, juce::Rectangle<int> (50, 50, 900, 700));
    }

    ~SettingsDialogFixture() override
    {
        zantic::test::dismissModalComponents (0);
        zantic::test::dispatchPendingMessages();
        openerWindow.reset();
        opener.reset();
        zantic::test::dispatchPendingMessages();
        settings.reset();
        wipeProfile();
    }

    static void wipeProfile()
    {
        zantic::platform::getUserApplicationDataFolder().getChildFile ("Harlune").deleteRecursively();
        AppSettings::GetDefaultCaptureFolder().deleteRecursively();
    }

    juce::DialogWindow* open (bool nonAra, std::function<bool (const juce::File&)> isBeingRecorded = {})
    {
        window = ZanticSettingsDialog (settings.get()).showSettings (opener.get(), nonAra, *lookAndFeel, std::move (isBeingRecorded));
        zantic::test::dispatchPendingMessages();
        return window.getComponent();
    }

    GeneralSettingsComponent* page() const
    {
        return window != nullptr ? zantic::test::findChild<GeneralSettingsComponent> (*window) : nullptr;
    }

    /** The value as written in the settings file on disk; "<absent>" when not there. */
    static juce::String stored (const juce::String& key)
    {
        if (auto xml = juce::parseXML (makeSettingsFileOptions().getDefaultFile()))
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");

        return "<absent>";
    }

    /** Clicks a button of the dialog and lets the window close. */
    bool press (const juce::String& button)
    {
        if (window == nullptr || ! zantic::test::clickButton (*window, button))
            return false;

        zantic::test::dispatchPendingMessages();
        zantic::test::dispatchPendingMessages();
        return true;
    }

    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<juce::Component> opener;
    std::unique_ptr<zantic::test::DesktopWindow> openerWindow;
    juce::Component::SafePointer<juce::DialogWindow> window;
};
