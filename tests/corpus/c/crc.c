/* Checks of a boot loader: a CRC-16 from a table over the code, a CRC-8 over
   received blocks, and a sum; the table-driven forms are in ROM. */
#include "board.h"

/* Checks the first 1024 bytes of code once and reports the result, then receives 16-byte blocks
   forever. Each block is followed by a CRC byte and a sum byte, and gets a one-byte reply; the
   first byte of a good block goes to the output port. */
static const unsigned int crc16_table[64] = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
    0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF,
    0x1231, 0x0210, 0x3273, 0x2252, 0x52B5, 0x4294, 0x72F7, 0x62D6,
    0x9339, 0x8318, 0xB37B, 0xA35A, 0xD3BD, 0xC39C, 0xF3FF, 0xE3DE,
    0x2462, 0x3443, 0x0420, 0x1401, 0x64E6, 0x74C7, 0x44A4, 0x5485,
    0xA56A, 0xB54B, 0x8528, 0x9509, 0xE5EE, 0xF5CF, 0xC5AC, 0xD58D,
    0x3653, 0x2672, 0x1611, 0x0630, 0x76D7, 0x66F6, 0x5695, 0x46B4,
    0xB75B, 0xA77A, 0x9719, 0x8738, 0xF7DF, 0xE7FE, 0xD79D, 0xC7BC,
};

static const unsigned char crc8_table[32] = {
    0x00, 0x07, 0x0E, 0x09, 0x1C, 0x1B, 0x12, 0x15, 0x38, 0x3F, 0x36, 0x31, 0x24, 0x23, 0x2A, 0x2D,
    0x70, 0x77, 0x7E, 0x79, 0x6C, 0x6B, 0x62, 0x65, 0x48, 0x4F, 0x46, 0x41, 0x54, 0x53, 0x5A, 0x5D,
};

/* Nibble-wise with the first 16 entries, byte-wise entries kept for the loader. */
static unsigned int crc16_update(unsigned int crc, unsigned char b)
{
    /* The top nibble of the CRC, combined with the high nibble of b, picks the entry; the next
       line does the same for the low nibble. From 0xFFFF, a zero byte gives 0x0E1F and then
       0xE1F0. */
    crc = (crc << 4) ^ crc16_table[((crc >> 12) ^ (b >> 4)) & 0x0F];
    crc = (crc << 4) ^ crc16_table[((crc >> 12) ^ b) & 0x0F];
    return crc;
}

/* b is mixed in whole, then two table steps shift it through. From 0, the byte 0x01 gives 0x10 and
   then 0x07. */
static unsigned char crc8_update(unsigned char crc, unsigned char b)
{
    crc ^= b;
    crc = (crc << 4) ^ crc8_table[crc >> 4];
    crc = (crc << 4) ^ crc8_table[crc >> 4];
    return crc;
}

static unsigned int rom_crc(ROM unsigned char *from, unsigned int length)
{
    unsigned int crc = 0xFFFF;
    /* Tested before the decrement, so a length of 0 reads nothing and returns 0xFFFF. */
    while (length--)
        crc = crc16_update(crc, *from++);
    return crc;
}

static unsigned char block[16];

static unsigned char receive_block(void)
{
    unsigned char i, crc = 0, sum = 0;
    for (i = 0; i < sizeof block; i++) {
        block[i] = uart_getc();
        crc = crc8_update(crc, block[i]);
        sum += block[i];
    }
    if (uart_getc() != crc)
        return 1;
    /* The last byte must bring the sum of the data to 0 modulo 256: a sum of 0x30 needs 0xD0. The
       cast drops the carry, and the CRC byte is not part of the sum. */
    if ((unsigned char)(uart_getc() + sum) != 0)
        return 2;
    return 0;
}

QUIET_INTERRUPTS

void main(void)
{
    unsigned int crc;
    board_init();
    crc = rom_crc((ROM unsigned char *)0, 0x0400);
    uart_puts("ROM CRC ");
    uart_hex16(crc);
    uart_puts(crc == 0x1D0F ? " ok" : " BAD");
    uart_crlf();
    for (;;) {
        unsigned char r = receive_block();
        /* Both kinds of failure get the same reply, 0x15. */
        uart_putc(r == 0 ? 0x06 : 0x15);
        if (r == 0)
            PORT_OUT = block[0];
    }
}
