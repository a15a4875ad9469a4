#include "lookandfeel/SharedLookAndFeel.h"

namespace
{
    /** Owns the shared look and feel and takes it out of JUCE before it goes. */
    struct DefaultLookAndFeel
    {
        DefaultLookAndFeel()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
            // Faces looked up before we were the default would otherwise stay cached.
            juce::Typeface::clearTypefaceCache();
        }

        ~DefaultLookAndFeel()
        {
            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
                 && &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
            {
                juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
                juce::Typeface::clearTypefaceCache();
            }
        }

        ZanticLookAndFeel lookAndFeel;
    };
}

std::shared_ptr<ZanticLookAndFeel> GetSharedLookAndFeel()
{
    static juce::SpinLock lock;
    static std::weak_ptr<DefaultLookAndFeel> instance;

    const juce::SpinLock::ScopedLockType sl (lock);   // JUCE's spin: 20 tries, then yields
    auto holder = instance.lock();

    if (holder == nullptr)
    {
        holder = std::make_shared<DefaultLookAndFeel>();
        instance = holder;
    }

    // Hands out the look and feel while keeping its owner alive.
    return std::shared_ptr<ZanticLookAndFeel> (holder, &holder->lookAndFeel);
}
