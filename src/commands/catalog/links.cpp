// Send-only wrappers of the links: the phone's Bluetooth mapper.
#include "commands/catalog/row.h"

QVX_COMMAND(WActivateBluetoothMapper, (QvxHandle h), send(h, request::bluetooth, byte(0x01)))
