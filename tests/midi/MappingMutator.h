#pragma once

// Seeded mutations of mapping files and the other XML the controllers read: bit flips,
// truncations, elements and attributes repeated or dropped, hostile attribute values.
#include <QByteArray>
#include <cstdint>
#include <iterator>
#include <random>

namespace quvara::midi::test {

class Mutator
{
public:
    explicit Mutator(uint32_t seed)
        : m_random(seed)
    { }

    QByteArray mutate(QByteArray bytes)
    {
        const int rounds = 1 + pick(3);
        for (int i = 0; i < rounds && !bytes.isEmpty(); ++i) {
            switch (pick(6)) {
            case 0: // bit flip
                bytes[pick(int(bytes.size()))] ^= char(1 << pick(8));
                break;
            case 1: // truncation
                bytes.truncate(pick(int(bytes.size())));
                break;
            case 2: // an element or attribute twice
            case 3: { // ... or gone
                const qsizetype start = bytes.indexOf(pick(2) ? '<' : ' ', pick(int(bytes.size())));
                if (start < 0)
                    break;
                qsizetype end = bytes.indexOf(pick(2) ? '>' : '"', start + 1);
                end = end < 0 ? bytes.size() : end + 1;
                const QByteArray part = bytes.mid(start, end - start);
                if (pick(2))
                    bytes.insert(end, part);
                else
                    bytes.remove(start, end - start);
                break;
            }
            default: { // a random attribute value
                const qsizetype quote = bytes.indexOf('"', pick(int(bytes.size())));
                if (quote < 0)
                    break;
                static const QByteArray values[] = {"", "-1", "2147483648", "ffffffffffff", "1...99999", "../../x",
                    "a/b", "\x01\x02", "{channel}", "{value}{value}{value}", "yes", "0x", "1/0", "nan", "\xff\xfe"};
                bytes.insert(quote + 1, values[pick(int(std::size(values)))]);
                break;
            }
            }
        }
        return bytes;
    }

private:
    int pick(int n) { return n <= 1 ? 0 : int(m_random() % uint32_t(n)); }
    std::mt19937 m_random;
};

} // namespace quvara::midi::test
