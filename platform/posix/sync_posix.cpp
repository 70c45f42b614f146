// Slim reader/writer locks over pthread mutexes, exclusive use only.
#ifndef _WIN32
#include <pthread.h>

#include "platform/posix/kernel.h"

void WINAPI AcquireSRWLockExclusive(PSRWLOCK lock) {
    pthread_mutex_lock(&lock->mutex);
}

void WINAPI ReleaseSRWLockExclusive(PSRWLOCK lock) {
    pthread_mutex_unlock(&lock->mutex);
}
#endif
