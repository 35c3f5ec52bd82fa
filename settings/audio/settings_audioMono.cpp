// Splitting the elements of one direction into mono channels and joining them back, and
// placing the rows.
#include "settings/audio/settings_audio.h"

#include "settings/audio/AudioElementWidget.h"

#include <QLayout>

namespace dj::audio {

// Turns the elements of one direction into mono channels or back into pairs, passing the other
// through unchanged: inputs when keepInputs is true, outputs when it is false. Both conversions
// read m_elements, build a separate result and hand it to rebuildRows, which replaces the list and
// adds rows through AddAudioElementWidget. Splitting a pair on channel 2 of a four-channel output
// gives mono elements on 2 and 3. Rows receive pointers into m_elements, so the list must not
// reallocate while they are in use.
void settings_audio::split_audio_elements(bool keepInputs)
{
    AudioElements result;
    for (const AudioElement& e : m_elements) {
        if (e.device->isInput() == keepInputs) {
            result.push_back(e);
            continue;
        }
        const int channels = e.device->isInput() ? e.device->inputChannels() : e.device->outputChannels();
        AudioElement first = e;
        first.mono = true;
        first.monoType = 2;
        result.push_back(first);
        // Never an element on a channel the device does not have.
        if (e.channel + 1 < channels) {
            AudioElement second = first;
            second.channel = e.channel + 1;
            result.push_back(second);
        }
    }
    rebuildRows(result);
}

void settings_audio::merge_audio_elements(bool keepInputs)
{
    AudioElements copy = m_elements;
    AudioElements result;
    while (!copy.empty()) {
        const AudioElement s = copy.front();
        const int c = s.channel;
        const int channels = s.device->isInput() ? s.device->inputChannels() : s.device->outputChannels();
        if (s.device->isInput() == keepInputs) {
            result.push_back(s);
        } else if (s.device->isInput() && c + 1 >= channels) {
            // A lone last input channel stays mono: a pair there would be half silent.
            result.push_back(s);
        } else {
            for (auto it = copy.begin() + 1; it != copy.end(); ++it) {
                // Partners share an even-odd pair: channel 2 looks for 3 and 3 looks for 2, while
                // 1 and 2 never join. Type and device must match as well.
                const bool pairs = (c % 2 == 0 && it->channel == c + 1) || (c % 2 == 1 && c > 0 && it->channel == c - 1);
                if (it->type == s.type && it->device->name().compare(s.device->name(), Qt::CaseInsensitive) == 0
                    && pairs) {
                    AudioElement joined = s;
                    joined.mono = false;
                    joined.channel = std::min(c, it->channel);
                    result.push_back(joined);
                    // Erasing invalidates the iterator, hence the break. The partner lies behind
                    // the front element, so the erase after the loop still removes s itself.
                    copy.erase(it);
                    break;
                }
            }
        }
        copy.erase(copy.begin());
    }
    rebuildRows(result);
    if (m_elements.empty())
        onAdd_audio_outputs_element();
}

void settings_audio::rebuildRows(const AudioElements& elements)
{
    removeAllRows();
    m_elements.clear();
    // Each row gets the address of its element, and a push_back that outgrew the capacity would
    // leave earlier rows with dangling pointers. Reserving for the larger of the two sizes rules
    // that out in this loop.
    m_elements.reserve(std::max<size_t>(kElementCapacity, elements.size()));
    for (const AudioElement& e : elements) {
        m_elements.push_back(e);
        AddAudioElementWidget(&m_elements, &m_elements.back());
    }
}

void settings_audio::AddAudioElementWidget(AudioElements* elements, AudioElement* element)
{
    const auto it = std::find(elements->begin(), elements->end(), *element);
    if (it == elements->end() || !it->device)
        return;
    const bool input = it->device->isInput();
    QWidget* list = input ? m_inputsList : m_outputsList;
    // A row of the last rebuild, when one is spare: making a row costs far more than
    // pointing one at another element.
    AudioElementWidget* row = nullptr;
    for (int i = 0; i < m_spareRows.size(); ++i) {
        if (m_spareRows[i]->isInputRow() == input) {
            row = m_spareRows.takeAt(i);
            break;
        }
    }
    if (row) {
        row->rebind(elements, element);
    } else {
        row = new AudioElementWidget(elements, element, input, this, list);
        row->setFixedHeight(45);
        // Connected only at creation: a reused row was connected when it was made, and a second
        // connection would run the handler twice per signal.
        connect(row, &AudioElementWidget::signal_delete_audio_element_widget, this,
            &settings_audio::onRemove_audio_element);
    }
    m_rows.append(row);
    list->layout()->addWidget(row);
    row->show();
}

} // namespace dj::audio
