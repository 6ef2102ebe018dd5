// The video proxy: serves the files of one folder over HTTP under a URL prefix, with byte ranges
// so that players can seek. Started by the program with three arguments; runs until ended.
#include "file_server.h"
#include "proxy_arguments.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    const auto arguments = video_proxy::parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!arguments) {
        std::fprintf(stderr, "%s\n", video_proxy::usage);
        return 2;
    }
    const std::string error = video_proxy::runFileServer(*arguments, {});
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
}
