// indicator_dump <klines-reply.json> [output.json]
// Writes the candle-derived indicator entries of a Binance klines reply as one JSON object.
#include "indicator_dump.h"

#include <QFile>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    // argc counts the program name, so one or two arguments pass. Wrong usage exits with 2, a
    // failed read, parse or write with 1.
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: indicator_dump <klines-reply.json> [output.json]\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "indicator_dump: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string error;
    const auto text = indicator_dump::dumpKlinesReply(in.readAll(), &error);
    if (!text) {
        std::fprintf(stderr, "indicator_dump: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (argc == 3) {
        // Opened only once the dump has succeeded, since truncating earlier would empty an
        // existing file even for an unreadable reply.
        QFile out(QString::fromLocal8Bit(argv[2]));
        // A short write counts as a failure too.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(text->data(), qint64(text->size())) != qint64(text->size())) {
            std::fprintf(stderr, "indicator_dump: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    // The closing newline goes to stdout only; the output file holds just the JSON.
    std::fwrite(text->data(), 1, text->size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
