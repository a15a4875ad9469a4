#include "lookandfeel/ZanticLookAndFeel.h"

ZanticLookAndFeel::ZanticLookAndFeel()
    : theme (findDrumTheme ("violet-hot-pink"))
{
    setColour (accentColourId, theme.accent);
}
