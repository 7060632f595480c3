// The icons the templates name (as tags, as a button's `icon` text or as a name in a menu or map),
// registered globally by name. Only these: the whole set (about 290) was a quarter of the start script.
// `icons.test.ts` checks that every icon name in the sources is here.
export {
  ArrowDown, ArrowLeft, ArrowRight, ArrowUp, Back, Bottom, Box, Check, CircleClose, Close,
  Connection, CopyDocument, Crop, Delete, Document, DocumentAdd, DocumentCopy, Download, Edit,
  Folder, FolderAdd, FolderOpened, FullScreen, Headset, HomeFilled, Loading, Location, Lock,
  Microphone, Minus, Monitor, More, MoreFilled, Mute, Open, Operation, Paperclip, Phone, Picture,
  Plus, PriceTag, Rank, Refresh, RefreshLeft, RefreshRight, ScaleToOriginal, Search, Select,
  Setting, StarFilled, Top, Upload, UploadFilled, User, VideoCamera, VideoPause, VideoPlay,
  Warning,
} from '@element-plus/icons-vue'
