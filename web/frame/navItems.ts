import AccountTreeOutlined from "@mui/icons-material/AccountTreeOutlined";
import AutoAwesome from "@mui/icons-material/AutoAwesome";
import History from "@mui/icons-material/History";
import PersonOutlined from "@mui/icons-material/PersonOutlined";
import ScienceOutlined from "@mui/icons-material/ScienceOutlined";
import type SvgIcon from "@mui/material/SvgIcon";
import type { PageKey } from "../model/pageKey";

export type NavItem = readonly [key: PageKey, label: string, icon: typeof SvgIcon];

/** The sidebar's entries, in order; their keys are every page there is. */
export const NAV_ITEMS: readonly NavItem[] = [
  ["recognize", "识别", AutoAwesome],
  ["history", "历史", History],
  ["species", "支持物种", AccountTreeOutlined],
  ["microscope", "显微镜", ScienceOutlined],
  ["me", "我的", PersonOutlined],
];
