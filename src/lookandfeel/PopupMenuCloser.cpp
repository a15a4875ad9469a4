#include "lookandfeel/PopupMenuCloser.h"

PopupMenuCloser::~PopupMenuCloser()
{
    close();
}

void PopupMenuCloser::remember (juce::Component* modalBefore)
{
    auto* now = juce::Component::getCurrentlyModalComponent();

    // JUCE names its menu windows "menu"; an empty menu opens none.
    if (now != nullptr && now != modalBefore && now->getName() == "menu")
        menu = now;
}

void PopupMenuCloser::close()
{
    if (auto* open = menu.getComponent())
    {
        menu = nullptr;
        open->exitModalState (0);
    }
}
