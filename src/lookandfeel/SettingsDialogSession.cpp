#include "lookandfeel/SettingsDialogSession.h"

SettingsDialogSession::SettingsDialogSession (juce::Component* openerComponent)
    : opener (openerComponent)
{
    if (openerComponent != nullptr)
        openerComponent->addComponentListener (this);
}

SettingsDialogSession::~SettingsDialogSession()
{
    if (auto* o = opener.getComponent())
        o->removeComponentListener (this);

    closeEverything();
}

void SettingsDialogSession::holdDialog (std::unique_ptr<juce::Component> p, juce::DialogWindow* w)
{
    panel = std::move (p);
    window = w;
}

void SettingsDialogSession::dialogClosed()
{
    // The page goes with the panel; its destructor puts the stored theme back.
    panel.reset();
}

void SettingsDialogSession::showBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                     const juce::StringArray& buttons, std::function<void (int)> onResult)
{
    if (openerGone)
        return;

    // The box keeps the session (and so itself) alive until it is answered or closed. It is
    // associated with the opener, never with the page, which is deleted while the box shows.
    boxes.push_back (zantic::showMessageBox (icon, title, message, buttons, opener.getComponent(),
        [self = shared_from_this(), onResult = std::move (onResult)] (int result)
        {
            if (! self->openerGone && onResult)
                onResult (result);
        }));
}

void SettingsDialogSession::componentBeingDeleted (juce::Component& component)
{
    const auto keepAlive = shared_from_this();   // closing the boxes may drop the last owner
    component.removeComponentListener (this);
    openerGone = true;
    closeEverything();
}

void SettingsDialogSession::closeEverything()
{
    auto dying = std::move (boxes);
    dying.clear();

    // Without applying: the page's destructor only restores the stored theme.
    if (auto* w = window.getComponent())
        w->setVisible (false);

    panel.reset();
    window.deleteAndZero();
}
