/* A leak of ours, for the sanitizer build: the leak check must still catch
 * it under the suppressions the sanitizer stage runs with. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

char* LeakOnPurpose(size_t size)
{
    char* lost = malloc(size);
    memset(lost, 'x', size);
    return lost;
}

int main(void)
{
    /* Printed, so the compiler keeps the allocation; then nothing holds it. */
    printf("%c\n", LeakOnPurpose(4096)[0]);
    return 0;
}
