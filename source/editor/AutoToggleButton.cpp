#include "editor/AutoToggleButton.h"

#include "editor/Fonts.h"
#include "engine/SornaveAudioProcessor.h"

AutoToggleButton::AutoToggleButton (SornaveAudioProcessor& processor)
    : audioProcessor (processor)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void AutoToggleButton::setImages (const juce::Image& idle, const juce::Image& learning)
{
    idleImage = idle;
    learningImage = learning;
    repaint();
}

void AutoToggleButton::markLearning()
{
    if (isLearning)
        return;

    isLearning = true;
    stateText = learningText;
    repaint();
}

void AutoToggleButton::markLearned()
{
    isLearning = false;
    stateText = learnedText;
    repaint();
}

void AutoToggleButton::paint (juce::Graphics& g)
{
    const auto& picture = isLearning ? learningImage : idleImage;

    // Stretched over the button, so the pills show at about half their pixel size.
    if (picture.isValid())
        g.drawImage (picture, 0, 0, getWidth(), getHeight(), 0, 0, picture.getWidth(), picture.getHeight());

    // Up and left of the centre, over the pill; its shadow lies right and below.
    g.setColour (juce::Colours::white);
    g.setFont (sornave::makeFont (12.0f));
    g.drawText ("L", juce::Rectangle<int> (-3, -2, getWidth(), getHeight()), juce::Justification::centred, false);
}

void AutoToggleButton::mouseDown (const juce::MouseEvent&)
{
    if (audioProcessor.isLearning.load())
    {
        // Only a request: the audio thread ends learning on its next block and the
        // editor's timer then shows the result.
        audioProcessor.stopLearning();
    }
    else
    {
        audioProcessor.startLearning();
        isLearning = true;
        stateText = learningText;
        repaint();
    }

    if (owner != nullptr)
        owner->showTooltipFor (this, false);
}

void AutoToggleButton::mouseEnter (const juce::MouseEvent&)
{
    if (owner != nullptr)
    {
        owner->hoveredComponent = this;
        owner->showTooltipFor (this, false);
    }
}

void AutoToggleButton::mouseExit (const juce::MouseEvent&)
{
    if (owner != nullptr && owner->hoveredComponent == this)
    {
        owner->hoveredComponent = nullptr;
        owner->hideTooltip();
    }
}
