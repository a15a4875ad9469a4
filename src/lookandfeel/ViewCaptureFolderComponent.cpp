/*
 * Button row that, when clicked, looks up the stored capture folder and shows it.
 */
#include "lookandfeel/ViewCaptureFolderComponent.h"

#include "core/AppSettings.h"

// The true makes the button act on mouse-down instead of on release.
ViewCaptureFolderComponent::ViewCaptureFolderComponent (AppSettings* s)
    : juce::ButtonPropertyComponent (TRANS ("Cache folder"), true), settings (s)
{
}

ViewCaptureFolderComponent::~ViewCaptureFolderComponent() = default;

void ViewCaptureFolderComponent::buttonClicked()
{
    if (settings == nullptr)
        return;

    // The stored folder, not what the page holds before "Ok".
    const auto folder = settings->GetCaptureFolder();

    // With no stored path, or a folder no longer on disk, the click does nothing.
    if (folder.getFullPathName().isEmpty() || ! folder.exists())
        return;

    if (revealFolder)
        revealFolder (folder);
    else
        folder.revealToUser();
}
