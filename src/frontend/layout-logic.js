// Pure layout logic of the editor, shared with the node tests. Empty until the editor lands.
'use strict';
