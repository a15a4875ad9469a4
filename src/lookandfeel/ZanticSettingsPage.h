#pragma once

/** A page of the settings dialog. */
class ZanticSettingsPage
{
public:
    virtual ~ZanticSettingsPage() = default;

    /** Writes the page's values to the settings; called on "Ok" only. */
    virtual void apply() = 0;
};
