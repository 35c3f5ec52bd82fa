/*
 * Holds the process-wide source of deck positions in one shared pointer and substitutes a silent
 * source while that pointer is null.
 */
#include "view/waveform/DeckPositionSource.h"

namespace dj::view {

namespace {

class NoEngine final : public DeckPositionSource
{
public:
    double playPosition(int) const override { return 0.0; }
    double slipPosition(int) const override { return 0.0; }
    QList<dj::StemOutputType> activeStems(int) const override { return {}; }
};

// A function-local static is built on first use, so install() works even during static
// initialisation elsewhere.
std::shared_ptr<DeckPositionSource>& slot()
{
    static std::shared_ptr<DeckPositionSource> source;
    return source;
}

} // namespace

void DeckPositionSource::install(std::shared_ptr<DeckPositionSource> source)
{
    slot() = std::move(source);
}

std::shared_ptr<DeckPositionSource> DeckPositionSource::current()
{
    static const auto none = std::make_shared<NoEngine>();
    return slot() ? slot() : none;
}

} // namespace dj::view
