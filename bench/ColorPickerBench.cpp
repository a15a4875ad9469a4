#include "lookandfeel/ColorPicker.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
/** A 300 x 400 picker in the full layout, drawn into an image as a repaint would. One drag
    step of the hue strip must repaint within 8 ms; a drag in the square (which keeps the
    cached shading) is the baseline in the same run. */
struct PickerFrame
{
    PickerFrame()
    {
        picker.setSize (300, 400);
        picker.SetCurrentColour (juce::Colour (0xffe98034));
        draw();
    }

    juce::MouseEvent dragEvent (juce::Component& target, juce::Point<float> p) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &target, &target, now, p, now, 1, true);
    }

    void draw()
    {
        juce::Graphics g (image);
        picker.paintEntireComponent (g, false);
    }

    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    ColorPicker picker;
    juce::Image image { juce::Image::ARGB, 300, 400, true };
};

void BM_ColorPickerHueDragStep (benchmark::State& state)
{
    PickerFrame frame;
    auto& strip = *frame.picker.getHueStrip();
    int step = 0;

    for (auto _ : state)
    {
        const auto y = 7.0f + (float) (step++ % 250);   // a new hue every step
        strip.mouseDrag (frame.dragEvent (strip, { 20.0f, y }));
        frame.draw();
    }

    state.counters["imageBuilds"] = frame.picker.getColourSpace()->getImageBuildCount();
}

void BM_ColorPickerSquareDragBaseline (benchmark::State& state)
{
    PickerFrame frame;
    auto& square = *frame.picker.getColourSpace();
    int step = 0;

    for (auto _ : state)
    {
        const auto x = 7.0f + (float) (step++ % 230);
        square.mouseDrag (frame.dragEvent (square, { x, 100.0f }));
        frame.draw();
    }

    state.counters["imageBuilds"] = square.getImageBuildCount();
}
} // namespace

BENCHMARK (BM_ColorPickerHueDragStep)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (false);
BENCHMARK (BM_ColorPickerSquareDragBaseline)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (false);
