#include "StretchDriver.h"

#include <algorithm>
#include <gtest/gtest.h>

using quvara::stretch::CElastiqueV3DirectIf;

namespace quvara::test {

StretchDriver::StretchDriver(CElastiqueV3DirectIf& stretcher, int channels)
    : m_stretcher(stretcher)
    , m_channels(channels)
    , m_in(channels, std::vector<float>(CElastiqueV3DirectIf::kMaxFramesPerCall))
    , m_out(channels, std::vector<float>(CElastiqueV3DirectIf::kMaxOutputFrames))
{
    for (int c = 0; c < channels; ++c) {
        m_inPlanes.push_back(m_in[c].data());
        m_outPlanes.push_back(m_out[c].data());
    }
}

void StretchDriver::start(const std::vector<float>& input)
{
    m_input = &input;
    m_output.clear();
    m_first = true;
    m_fed = 0;
    m_framesOut = 0;
    EXPECT_EQ(m_stretcher.reset(), 0);
}

void StretchDriver::feed(int frames)
{
    const int64_t total = static_cast<int64_t>(m_input->size()) / m_channels;
    for (int i = 0; i < frames; ++i) {
        const int64_t at = m_fed + i;
        for (int c = 0; c < m_channels; ++c) {
            m_in[c][i] = at < total ? (*m_input)[at * m_channels + c] : 0.0f;
        }
    }
    m_fed += frames;
}

int StretchDriver::collect(int frames, bool keep)
{
    m_framesOut += frames;
    if (keep) {
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < m_channels; ++c) {
                m_output.push_back(m_out[c][i]);
            }
        }
    }
    return frames;
}

int StretchDriver::block(bool keep)
{
    // The last block of the input is cut short; past the end the driver feeds silence.
    const int64_t left = static_cast<int64_t>(m_input->size()) / m_channels - m_fed;
    auto limit = [left](int n) { return left > 0 ? static_cast<int>(std::min<int64_t>(n, left)) : n; };
    if (m_first) {
        m_first = false;
        const int n = limit(m_stretcher.framesNeededForFirstBlock());
        feed(n);
        return collect(m_stretcher.processFirstBlock(m_inPlanes.data(), n, m_outPlanes.data(), 0), keep);
    }
    const int n = limit(m_stretcher.framesNeeded());
    feed(n);
    EXPECT_EQ(m_stretcher.processData(m_inPlanes.data(), n), 0);
    for (int steps = m_stretcher.processStepCount(); steps > 0; --steps) {
        EXPECT_EQ(m_stretcher.processStep(), 0);
    }
    return collect(m_stretcher.fetchProcessedData(m_outPlanes.data()), keep);
}

void StretchDriver::finish()
{
    const int64_t total = static_cast<int64_t>(m_input->size()) / m_channels;
    while (m_fed < total) {
        block();
    }
    for (int n = m_stretcher.flush(m_outPlanes.data()); n > 0; n = m_stretcher.flush(m_outPlanes.data())) {
        collect(n, true);
    }
}

} // namespace quvara::test
