#pragma once

// Prepared statements kept from one transaction to the next on the calling thread's
// connection to the main library. A save thread writing an import commits a transaction every
// few milliseconds, and preparing its many-row insert again for each cost it a tenth of its
// work. A handle with live statements cannot close, so they go with the connection: before
// the registry closes it on this thread, when another thread removes it (a library switch:
// that thread waits for the transaction under way to end and finalises them), and when this
// thread lets them go (its save queue has stayed empty a while).
struct sqlite3;

namespace dj::dbase {

class KeptStatements
{
public:
    // Keeps the calling thread's statements until it goes.
    KeptStatements();
    ~KeptStatements();
    KeptStatements(const KeptStatements&) = delete;
    KeptStatements& operator=(const KeptStatements&) = delete;

    // Finalises every kept statement; the next transaction prepares its own again.
    void release();
};

} // namespace dj::dbase
