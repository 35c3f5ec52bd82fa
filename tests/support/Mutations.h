#pragma once

// Seeded byte mutations for the bad-input runs: one to three flips, insertions or
// truncations of a good file, the same for every run of a seed.
#include <QByteArray>
#include <random>

namespace quvara::test {

inline QByteArray mutate(QByteArray bytes, std::mt19937& random)
{
    const int steps = 1 + int(random() % 3);
    for (int i = 0; i < steps && !bytes.isEmpty(); ++i) {
        const qsizetype at = qsizetype(random() % quint32(bytes.size()));
        switch (random() % 3) {
        case 0:
            bytes[at] = char(bytes[at] ^ char(1 + random() % 255));
            break;
        case 1:
            bytes.insert(at, char(random() % 256));
            break;
        default:
            bytes.truncate(at);
            break;
        }
    }
    return bytes;
}

} // namespace quvara::test
