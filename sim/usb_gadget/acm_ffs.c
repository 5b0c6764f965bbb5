/*
 * acm_ffs: a USB CDC-ACM serial function in user space (FunctionFS), so that
 * the class requests the host sends can be seen at the device. The data goes
 * to and from a pseudo-terminal whose slave path is printed on standard
 * output; `qmd318-sim --tty SLAVE` serves the logger there.
 *
 * Like a UART, it passes bytes unchanged only at the logger's line settings,
 * 19200 baud, 8 data bits, no parity, 2 stop bits. At any other line coding
 * every byte is garbled both ways, as a UART at the wrong settings would
 * mangle them, and the logger cannot answer a request.
 *
 * Usage: acm_ffs FFS_DIR   (FunctionFS mounted there, the gadget not yet bound)
 * Every class request, the line coding at the first data from the host and
 * every garbled chunk go to standard error, one line each.
 */
#define _GNU_SOURCE
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/usb/cdc.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

/* The descriptors below are written in the host's byte order. */
_Static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "USB wants little-endian fields");

/* FunctionFS takes interface and endpoint descriptors but refuses the CDC
 * class-specific ones (header, call management, ACM, union). cdc_acm takes a
 * single CDC/ACM interface with three endpoints in their place, but only when
 * some descriptor follows the interface's own (it refuses an interface with
 * no "extra" descriptors): the association descriptor, put there, is one. */
struct function_descs {
  struct usb_interface_descriptor intf;
  struct usb_interface_assoc_descriptor iad;
  struct usb_endpoint_descriptor_no_audio data_in;
  struct usb_endpoint_descriptor_no_audio data_out;
  struct usb_endpoint_descriptor_no_audio notify;
} __attribute__((packed));

static const struct {
  struct usb_functionfs_descs_head_v2 header;
  __le32 fs_count;
  __le32 hs_count;
  struct function_descs fs;
  struct function_descs hs;
} __attribute__((packed)) descriptors = {
    .header = {.magic = (FUNCTIONFS_DESCRIPTORS_MAGIC_V2),
               .length = (sizeof descriptors),
               .flags = (FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC)},
    .fs_count = (5),
    .hs_count = (5),
#define FUNCTION_DESCS(bulk_size)                                                            \
  {                                                                                          \
    .iad = {.bLength = sizeof(struct usb_interface_assoc_descriptor),                       \
            .bDescriptorType = USB_DT_INTERFACE_ASSOCIATION,                                 \
            .bFirstInterface = 0,                                                            \
            .bInterfaceCount = 1,                                                            \
            .bFunctionClass = USB_CLASS_COMM,                                                \
            .bFunctionSubClass = USB_CDC_SUBCLASS_ACM,                                       \
            .bFunctionProtocol = USB_CDC_ACM_PROTO_AT_V25TER},                               \
    .intf = {.bLength = sizeof(struct usb_interface_descriptor),                            \
             .bDescriptorType = USB_DT_INTERFACE,                                            \
             .bNumEndpoints = 3,                                                             \
             .bInterfaceClass = USB_CLASS_COMM,                                              \
             .bInterfaceSubClass = USB_CDC_SUBCLASS_ACM,                                     \
             .bInterfaceProtocol = USB_CDC_ACM_PROTO_AT_V25TER},                             \
    .data_in = {.bLength = USB_DT_ENDPOINT_SIZE,                                             \
                .bDescriptorType = USB_DT_ENDPOINT,                                          \
                .bEndpointAddress = 1 | USB_DIR_IN,                                          \
                .bmAttributes = USB_ENDPOINT_XFER_BULK,                                      \
                .wMaxPacketSize = (bulk_size)},                                       \
    .data_out = {.bLength = USB_DT_ENDPOINT_SIZE,                                            \
                 .bDescriptorType = USB_DT_ENDPOINT,                                         \
                 .bEndpointAddress = 2 | USB_DIR_OUT,                                        \
                 .bmAttributes = USB_ENDPOINT_XFER_BULK,                                     \
                 .wMaxPacketSize = (bulk_size)},                                      \
    .notify = {.bLength = USB_DT_ENDPOINT_SIZE,                                              \
               .bDescriptorType = USB_DT_ENDPOINT,                                           \
               .bEndpointAddress = 3 | USB_DIR_IN,                                           \
               .bmAttributes = USB_ENDPOINT_XFER_INT,                                        \
               .wMaxPacketSize = (16),                                                \
               .bInterval = 9},                                                              \
  }
    .fs = FUNCTION_DESCS(64),
    .hs = FUNCTION_DESCS(512),
#undef FUNCTION_DESCS
};

static const struct usb_functionfs_strings_head strings = {
    .magic = (FUNCTIONFS_STRINGS_MAGIC),
    .length = (sizeof strings),
    .str_count = 0,
    .lang_count = 0,
};

/* What a UART starts with before the host sets anything. */
static struct usb_cdc_line_coding coding = {
    .dwDTERate = (9600), .bCharFormat = USB_CDC_1_STOP_BITS,
    .bParityType = USB_CDC_NO_PARITY, .bDataBits = 8};
static pthread_mutex_t coding_lock = PTHREAD_MUTEX_INITIALIZER;
static int pty_master = -1;
static int ep_in = -1;
static int ep_out = -1;

static void describe(char *text, size_t size, const struct usb_cdc_line_coding *c) {
  static const char parity[] = "NOEMS";
  static const char *const stops[] = {"1", "1.5", "2"};
  snprintf(text, size, "%u baud, %u data bits, parity %c, %s stop bits",
           (unsigned)le32toh(c->dwDTERate), c->bDataBits,
           c->bParityType < 5 ? parity[c->bParityType] : '?',
           c->bCharFormat < 3 ? stops[c->bCharFormat] : "?");
}

/* True when the bytes pass unchanged; otherwise counts them as garbled. */
static int line_fits(size_t count) {
  pthread_mutex_lock(&coding_lock);
  const int fits = le32toh(coding.dwDTERate) == 19200 && coding.bDataBits == 8 &&
                   coding.bParityType == USB_CDC_NO_PARITY &&
                   coding.bCharFormat == USB_CDC_2_STOP_BITS;
  pthread_mutex_unlock(&coding_lock);
  if (!fits) fprintf(stderr, "garbled %zu bytes\n", count);
  return fits;
}

static void garble(uint8_t *data, size_t count) {
  for (size_t i = 0; i < count; ++i) data[i] = (uint8_t)(data[i] ^ 0xA5);
}

static int write_all(int fd, const uint8_t *data, size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    data += n;
    count -= (size_t)n;
  }
  return 0;
}

/* Host to logger. Reads fail while the function is not enabled (unplugged). */
static void *host_to_logger(void *unused) {
  (void)unused;
  uint8_t buffer[4096];
  int first = 1;
  for (;;) {
    const ssize_t n = read(ep_out, buffer, sizeof buffer);
    if (n <= 0) {
      usleep(10000);
      continue;
    }
    if (first) {
      char text[96];
      pthread_mutex_lock(&coding_lock);
      describe(text, sizeof text, &coding);
      pthread_mutex_unlock(&coding_lock);
      fprintf(stderr, "first data at %s\n", text);
      first = 0;
    }
    if (!line_fits((size_t)n)) garble(buffer, (size_t)n);
    write_all(pty_master, buffer, (size_t)n);
  }
  return NULL;
}

/* Logger to host. The master reads EIO while the simulator has the slave closed. */
static void *logger_to_host(void *unused) {
  (void)unused;
  uint8_t buffer[512];
  for (;;) {
    const ssize_t n = read(pty_master, buffer, sizeof buffer);
    if (n <= 0) {
      usleep(10000);
      continue;
    }
    if (!line_fits((size_t)n)) garble(buffer, (size_t)n);
    if (write_all(ep_in, buffer, (size_t)n) != 0) fprintf(stderr, "lost %zd bytes to the host\n", n);
  }
  return NULL;
}

static void handle_setup(int ep0, const struct usb_ctrlrequest *setup) {
  const unsigned length = le16toh(setup->wLength);
  const int in = (setup->bRequestType & USB_DIR_IN) != 0;
  char text[96];
  if ((setup->bRequestType & USB_TYPE_MASK) == USB_TYPE_CLASS) {
    switch (setup->bRequest) {
      case USB_CDC_REQ_SET_LINE_CODING: {
        struct usb_cdc_line_coding wanted;
        if (in || length != sizeof wanted || read(ep0, &wanted, sizeof wanted) != sizeof wanted) break;
        pthread_mutex_lock(&coding_lock);
        coding = wanted;
        pthread_mutex_unlock(&coding_lock);
        describe(text, sizeof text, &wanted);
        fprintf(stderr, "SET_LINE_CODING %s\n", text);
        return;
      }
      case USB_CDC_REQ_GET_LINE_CODING:
        if (!in) break;
        pthread_mutex_lock(&coding_lock);
        const struct usb_cdc_line_coding current = coding;
        pthread_mutex_unlock(&coding_lock);
        fprintf(stderr, "GET_LINE_CODING\n");
        if (write(ep0, &current, length < sizeof current ? length : sizeof current) < 0) break;
        return;
      case USB_CDC_REQ_SET_CONTROL_LINE_STATE: {
        const unsigned value = le16toh(setup->wValue);
        fprintf(stderr, "SET_CONTROL_LINE_STATE DTR=%u RTS=%u\n", value & 1, (value >> 1) & 1);
        if (read(ep0, NULL, 0) < 0) break;
        return;
      }
      case USB_CDC_REQ_SEND_BREAK:
        fprintf(stderr, "SEND_BREAK %u ms\n", le16toh(setup->wValue));
        if (read(ep0, NULL, 0) < 0) break;
        return;
    }
  }
  fprintf(stderr, "request %02x/%02x refused\n", setup->bRequestType, setup->bRequest);
  /* A transfer against the request's direction stalls it. */
  if (in) {
    if (read(ep0, NULL, 0) < 0) return;
  } else if (write(ep0, NULL, 0) < 0) {
    return;
  }
}

static int open_endpoint(const char *dir, const char *name) {
  char path[512];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  const int fd = open(path, O_RDWR);
  if (fd < 0) fprintf(stderr, "acm_ffs: cannot open %s: %s\n", path, strerror(errno));
  return fd;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: acm_ffs FFS_DIR\n");
    return 2;
  }
  setvbuf(stderr, NULL, _IOLBF, 0);
  const int ep0 = open_endpoint(argv[1], "ep0");
  if (ep0 < 0) return 1;
  if (write(ep0, &descriptors, sizeof descriptors) != (ssize_t)sizeof descriptors ||
      write(ep0, &strings, sizeof strings) != (ssize_t)sizeof strings) {
    fprintf(stderr, "acm_ffs: descriptors refused: %s\n", strerror(errno));
    return 1;
  }
  ep_in = open_endpoint(argv[1], "ep1");
  ep_out = open_endpoint(argv[1], "ep2");
  if (ep_in < 0 || ep_out < 0) return 1;

  pty_master = posix_openpt(O_RDWR | O_NOCTTY);
  struct termios raw;
  if (pty_master < 0 || grantpt(pty_master) != 0 || unlockpt(pty_master) != 0 ||
      tcgetattr(pty_master, &raw) != 0) {
    fprintf(stderr, "acm_ffs: no pseudo-terminal: %s\n", strerror(errno));
    return 1;
  }
  cfmakeraw(&raw);
  tcsetattr(pty_master, TCSANOW, &raw);
  printf("%s\n", ptsname(pty_master));
  fflush(stdout);

  pthread_t threads[2];
  pthread_create(&threads[0], NULL, host_to_logger, NULL);
  pthread_create(&threads[1], NULL, logger_to_host, NULL);

  static const char *const names[] = {"BIND", "UNBIND", "ENABLE", "DISABLE",
                                      "SETUP", "SUSPEND", "RESUME"};
  for (;;) {
    struct usb_functionfs_event event;
    const ssize_t n = read(ep0, &event, sizeof event);
    if (n < 0 && errno == EINTR) continue;
    if (n != (ssize_t)sizeof event) {
      fprintf(stderr, "acm_ffs: ep0 read failed: %s\n", strerror(errno));
      return 1;
    }
    if (event.type == FUNCTIONFS_SETUP) {
      handle_setup(ep0, &event.u.setup);
    } else if (event.type < sizeof names / sizeof names[0]) {
      fprintf(stderr, "%s\n", names[event.type]);
    }
  }
}
