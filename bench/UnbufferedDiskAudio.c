/* Preloaded into the program by the benchmarks that listen to it from outside. SDL's disk
 * audio driver writes its device buffers through stdio, which gathers four of them before a
 * pipe sees any; the file it names in SDL_DISKAUDIOFILE is made unbuffered here, so that
 * each buffer reaches the reader the moment the mix hands it over, as a sound card would
 * take it. Every other file is left as it was. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef FILE* (*OpenFn)(const char*, const char*);

static FILE* Unbuffered(FILE* file, const char* path) {
    const char* tap = getenv("SDL_DISKAUDIOFILE");
    if (file && path && tap && strcmp(path, tap) == 0) setvbuf(file, NULL, _IONBF, 0);
    return file;
}

FILE* fopen(const char* path, const char* mode) {
    static OpenFn real = NULL;
    if (!real) real = (OpenFn)dlsym(RTLD_NEXT, "fopen");
    return real ? Unbuffered(real(path, mode), path) : NULL;
}

FILE* fopen64(const char* path, const char* mode) {
    static OpenFn real = NULL;
    if (!real) real = (OpenFn)dlsym(RTLD_NEXT, "fopen64");
    return real ? Unbuffered(real(path, mode), path) : NULL;
}
