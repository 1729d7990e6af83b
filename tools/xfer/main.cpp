// Pelxfer: imports, exports and deletes the database files of Pelorin.
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] = "Usage: pelxfer [--help]\n"
                      "\n"
                      "Imports, exports and deletes Pelorin's database files, pelorin.mdb and ft847spm.mdb.\n"
                      "Not available in this version: pelxfer says so and ends with exit status 1.\n"
                      "\n"
                      "  -h, --help   show this text and end\n";

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "-help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    std::fputs("pelxfer: database import and export are not available in this version.\n", stderr);
    return 1;
}
